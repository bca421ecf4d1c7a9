// Reading and writing catalogues of 100,000 and 1,000,000 entries beside one
// buffered read or write of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "benchdata.h"
#include "ratio.h"
#include "support/testfiles.h"

using namespace qnlv;
using bench::benchDir;
using bench::catalogueFile;

namespace {

void BM_RawRead(benchmark::State& state)
{
    const auto path = catalogueFile(static_cast<int>(state.range(0)));
    const auto size = std::filesystem::file_size(path);
    for (auto _ : state) {
        std::vector<char> bytes(size);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        const auto got = std::fread(bytes.data(), 1, size, f);
        std::fclose(f);
        if (got != size) state.SkipWithError("short read");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_ReadDatafile(benchmark::State& state)
{
    const auto path = catalogueFile(static_cast<int>(state.range(0)));
    double peak = 0;
    for (auto _ : state) {
        const double before = bench::heapInUse();
        TMPEGAudioList list;
        TDatafileHeader h;
        if (list.ReadDatafile(path, h) != 0) state.SkipWithError("read failed");
        peak = bench::heapInUse() - before;
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
    state.counters["heap_bytes_per_entry"] = peak / static_cast<double>(state.range(0));
}

void BM_RawWrite(benchmark::State& state)
{
    const auto source = catalogueFile(static_cast<int>(state.range(0)));
    const auto bytes = test::readAll(source);
    const auto path = benchDir() / "raw-out.m3d";
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        const auto put = std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        if (put != bytes.size()) state.SkipWithError("short write");
    }
}

void BM_WriteDatafile(benchmark::State& state)
{
    const auto source = catalogueFile(static_cast<int>(state.range(0)));
    TMPEGAudioList list;
    TDatafileHeader h;
    list.ReadDatafile(source, h);
    const auto path = benchDir() / "write-out.m3d";
    for (auto _ : state) {
        if (list.WriteDatafile(path, false, false, false, false, *h.AppId, 1, 0, *h.HeaderData) !=
            0)
            state.SkipWithError("write failed");
    }
}

} // namespace

BENCHMARK(BM_RawRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDatafile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDatafile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return qnlv::bench::runWithRatios(
        argc, argv, {{"BM_ReadDatafile", "BM_RawRead"}, {"BM_WriteDatafile", "BM_RawWrite"}});
}
