// Running a query over a catalogue of 1,000,000 entries, beside reading the
// same catalogue in the same run: a word that no entry holds (so every text
// of every entry is searched) and two numeric fields.
#include <benchmark/benchmark.h>

#include "benchdata.h"
#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "find/query.h"
#include "ratio.h"

using namespace qnlv;
using bench::catalogueFile;

namespace {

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
    for (auto _ : state) {
        hits = 0;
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

} // namespace

BENCHMARK(BM_ReadDatafile)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FindWord)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FindNumeric)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv)
{
    return qnlv::bench::runWithRatios(
        argc, argv, {{"BM_FindWord", "BM_ReadDatafile"}, {"BM_FindNumeric", "BM_ReadDatafile"}},
        true);
}
