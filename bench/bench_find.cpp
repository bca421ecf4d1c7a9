// Running a query over a catalogue of 1,000,000 entries, beside reading the
// same catalogue in the same run: a word that no entry holds (so every text
// of every entry is searched) and two numeric fields, each entry by itself
// (as the command line does, once per run) and through the search index the
// viewer makes once after a load; and making that index.
#include <benchmark/benchmark.h>

#include "benchdata.h"
#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "find/query.h"
#include "find/searchindex.h"
#include "ratio.h"

#include <algorithm>
#include <malloc.h>
#include <map>
#include <memory>

using namespace qnlv;
using bench::catalogueFile;

namespace {

// Baseline for every ratio in main: each pass builds a new list and header, so the time covers
// reading, allocating and freeing one whole catalogue.
void BM_ReadDatafile(benchmark::State& state)
{
    const auto path = catalogueFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TMPEGAudioList list;
        TDatafileHeader h;
        if (list.ReadDatafile(path, h) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(list.Count());
    }
}

// The catalogue is read once, before the timed loop, so only the matching is timed; the defaults
// are set before the read, as indexed() does, so both paths search the same texts.
void runQuery(benchmark::State& state, const char* text)
{
    const auto path = catalogueFile(static_cast<int>(state.range(0)));
    TMPEGAudioList list;
    list.DefaultArtist.assign("Unknown Artist");
    list.DefaultTitle.assign("Unknown Title");
    TDatafileHeader h;
    if (list.ReadDatafile(path, h) != 0) state.SkipWithError("read failed");
    const find::TCompiled c = find::compileQuery(text);
    if (!c.ok()) state.SkipWithError(c.error.c_str());
    std::size_t hits = 0;
    // hits is reset on each pass, so the counter reports one pass's matches rather than a sum over
    // iterations.
    for (auto _ : state) {
        hits = 0;
        // Every entry is tested on its own on each pass, with no index.
        for (const TMPEGAudio* item : list.items()) hits += c.query.matches(*item);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
}

void BM_FindWord(benchmark::State& state)
{
    runQuery(state, "harbour");
}

void BM_FindNumeric(benchmark::State& state)
{
    runQuery(state, "y:1990..1999 br:>=192");
}

// One cached list and index per entry count; checks is a zeroed byte per entry handed to select,
// and the two sizes are heap growth measured while building.
struct TIndexed {
    TMPEGAudioList list;
    std::vector<std::uint8_t> checks;
    std::unique_ptr<find::TSearchIndex> index;
    double indexMB = 0;
    double listMB = 0;
};

// glibc's bytes in use in the arena plus bytes in mmapped blocks, in MiB; only differences between
// two calls are used.
double heapMB()
{
    return static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd) / (1024.0 * 1024.0);
}

// Built once per entry count and shared by BM_BuildIndex and both indexed queries; a non-null
// index marks an entry as finished, and references into the map stay valid as it grows.
TIndexed& indexed(int entries)
{
    static std::map<int, TIndexed> made;
    TIndexed& m = made[entries];
    if (m.index) return m;
    m.list.DefaultArtist.assign("Unknown Artist");
    m.list.DefaultTitle.assign("Unknown Title");
    TDatafileHeader h;
    const double before = heapMB();
    if (m.list.ReadDatafile(catalogueFile(entries), h) != 0) std::abort();
    // Measuring the heap after the read and again after extend splits the list's bytes from the
    // index's; checks is filled later, so its 1,000,000 bytes (about 0.95 MB) count in neither.
    const double read = heapMB();
    const auto items = m.list.items();
    m.index = std::make_unique<find::TSearchIndex>(
        std::vector<const TMPEGAudio*>(items.begin(), items.end()));
    m.index->extend();
    m.listMB = read - before;
    m.indexMB = heapMB() - read;
    m.checks.assign(items.size(), 0);
    return m;
}

// Each pass builds and extends a fresh index from the cached list, leaving the cached one
// untouched.
void BM_BuildIndex(benchmark::State& state)
{
    const TIndexed& m = indexed(static_cast<int>(state.range(0)));
    const auto items = m.list.items();
    for (auto _ : state) {
        find::TSearchIndex index(std::vector<const TMPEGAudio*>(items.begin(), items.end()));
        index.extend();
        benchmark::DoNotOptimize(index.size());
    }
    // What the index keeps beside the list it indexes.
    state.counters["index_MB"] = m.indexMB;
    state.counters["list_MB"] = m.listMB;
}

void runIndexed(benchmark::State& state, const char* text)
{
    const TIndexed& m = indexed(static_cast<int>(state.range(0)));
    const find::TCompiled c = find::compileQuery(text);
    if (!c.ok()) state.SkipWithError(c.error.c_str());
    std::size_t hits = 0;
    for (auto _ : state) {
        // The selection holds one value per entry, and entries equal to 1 are counted as hits.
        const auto selected = m.index->select(c.query, m.checks, {});
        hits = static_cast<std::size_t>(std::count(selected->begin(), selected->end(), 1));
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
}

void BM_FindWordIndexed(benchmark::State& state)
{
    runIndexed(state, "harbour");
}

void BM_FindNumericIndexed(benchmark::State& state)
{
    runIndexed(state, "y:1990..1999 br:>=192");
}

} // namespace

// The argument reaches catalogueFile through state.range(0); each benchmark runs for at least two
// seconds.
BENCHMARK(BM_ReadDatafile)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FindWord)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FindNumeric)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BuildIndex)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FindWordIndexed)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FindNumericIndexed)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv)
{
    // Each query and the index build are reported against reading the same catalogue.
    return qnlv::bench::runWithRatios(argc, argv,
                                      {{"BM_FindWord", "BM_ReadDatafile"},
                                       {"BM_FindNumeric", "BM_ReadDatafile"},
                                       {"BM_BuildIndex", "BM_ReadDatafile"},
                                       {"BM_FindWordIndexed", "BM_ReadDatafile"},
                                       {"BM_FindNumericIndexed", "BM_ReadDatafile"}},
                                      true);
}
