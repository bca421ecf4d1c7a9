// Bringing one disc of 10,000 entries up to date in a catalogue of
// 1,000,000: the comparison beside reading the catalogue, and the rewrite
// beside a durable copy of the file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "benchdata.h"
#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "catalogue/discupdate.h"
#include "ratio.h"
#include "support/testfiles.h"
#include "util/atomicfile.h"

using namespace qnlv;
using bench::benchDir;

namespace {

constexpr int kDiscEntries = 10000;
const TDiscKey kDisc{"UPDATE", "D:\\"};

TMPEGAudioRecord discRecord(int n)
{
    TMPEGAudioRecord r = test::sampleRecord(n, "UPDATE");
    r.FileName.assignZeroFilled("D:\\Artist " + std::to_string(n % 400) + "\\Album " +
                                std::to_string(n % 37) + "\\Song " + std::to_string(n) + ".mp3");
    return r;
}

// The catalogue: other discs around the disc, which stands in the middle.
const std::filesystem::path& catalogueFile(int entries)
{
    static std::filesystem::path path;
    if (!path.empty()) return path;
    path = benchDir() / ("update-" + std::to_string(entries) + ".m3d");
    TMPEGAudioList list;
    const int before = (entries - kDiscEntries) / 2;
    for (int i = 0; i < entries; ++i) {
        const int disc = i - before;
        list.Add(disc >= 0 && disc < kDiscEntries
                     ? discRecord(disc)
                     : test::sampleRecord(i, "CD" + std::to_string(i / 650)));
    }
    if (list.WriteDatafile(path, false, false, false, false, test::kViewerAppId, hkCatalogue, 0,
                           makeOwnerBlock({})) != 0)
        std::abort();
    return path;
}

// The disc scanned again: one in a hundred files retagged, one in a hundred
// gone and as many new ones at the end.
const std::vector<TMPEGAudioRecord>& scannedDisc()
{
    static std::vector<TMPEGAudioRecord> records;
    if (!records.empty()) return records;
    for (int n = 0; n < kDiscEntries; ++n) {
        if (n % 100 == 50) continue;
        TMPEGAudioRecord r = discRecord(n);
        if (n % 100 == 7) r.Title.assign("Retagged");
        records.push_back(r);
    }
    for (int n = kDiscEntries; n < kDiscEntries + kDiscEntries / 100; ++n)
        records.push_back(discRecord(n));
    return records;
}

struct TLoaded {
    TMPEGAudioList list;
    std::vector<std::uint8_t> header;
};

TLoaded& loaded(int entries)
{
    static TLoaded l;
    if (l.list.Count()) return l;
    TDatafileHeader h;
    if (l.list.ReadDatafile(catalogueFile(entries), h) != 0) std::abort();
    const test::Bytes bytes = test::readAll(catalogueFile(entries));
    l.header.assign(
        bytes.begin(),
        bytes.end() - static_cast<std::ptrdiff_t>(static_cast<std::size_t>(entries) * kRecordSize));
    return l;
}

void BM_ReadCatalogue(benchmark::State& state)
{
    const auto& path = catalogueFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TMPEGAudioList list;
        TDatafileHeader h;
        if (list.ReadDatafile(path, h) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(list.Count());
    }
}

void BM_CompareDisc(benchmark::State& state)
{
    TLoaded& l = loaded(static_cast<int>(state.range(0)));
    const auto& scanned = scannedDisc();
    for (auto _ : state) {
        const TDiscComparison c = compareDisc(l.list.items(), kDisc, scanned);
        if (c.Differences.Listed != kDiscEntries) state.SkipWithError("disc not found");
        benchmark::DoNotOptimize(c.Differences.Unchanged);
    }
}

// What update writes once it has compared: the whole catalogue through the
// program's one writer, made durable.
void BM_RewriteCatalogue(benchmark::State& state)
{
    TLoaded& l = loaded(static_cast<int>(state.range(0)));
    const auto& scanned = scannedDisc();
    const TDiscComparison c = compareDisc(l.list.items(), kDisc, scanned);
    const auto path = benchDir() / "update-out.m3d";
    for (auto _ : state) {
        TOutputFile out;
        if (!out.open(path, TOutputFile::Mode::Replace) ||
            !writeUpdatedCatalogue(out, l.header, l.list.items(), scanned, c,
                                   TDiscUpdateMode::Replace) ||
            !out.commit())
            state.SkipWithError("write failed");
    }
}

// A durable copy as `dd bs=1M conv=fsync` makes it: the file read and
// written in blocks of a megabyte, then synced once.
void BM_DurableCopy(benchmark::State& state)
{
    const auto& source = catalogueFile(static_cast<int>(state.range(0)));
    const auto path = benchDir() / "update-copy.m3d";
    std::vector<char> block(1 << 20);
    for (auto _ : state) {
        const int in = ::open(source.c_str(), O_RDONLY);
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        bool ok = in >= 0 && out >= 0;
        for (ssize_t got; ok && (got = ::read(in, block.data(), block.size())) > 0;)
            ok = ::write(out, block.data(), static_cast<std::size_t>(got)) == got;
        ok = ok && ::fsync(out) == 0;
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
        if (!ok) state.SkipWithError("copy failed");
    }
}

} // namespace

BENCHMARK(BM_ReadCatalogue)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CompareDisc)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DurableCopy)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4);
BENCHMARK(BM_RewriteCatalogue)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(4);

int main(int argc, char** argv)
{
    return qnlv::bench::runWithRatios(
        argc, argv,
        {{"BM_CompareDisc", "BM_ReadCatalogue"}, {"BM_RewriteCatalogue", "BM_DurableCopy"}});
}
