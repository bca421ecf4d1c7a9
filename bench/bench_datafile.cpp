// Reading and writing catalogues of 100,000 and 1,000,000 entries beside one
// plain read or write of the same bytes, and a conversion beside a durable
// copy of the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "benchdata.h"
#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "ratio.h"
#include "support/testfiles.h"

using namespace qnlv;
using bench::benchDir;
using bench::catalogueFile;

namespace {

bool readInto(const std::filesystem::path& path, std::vector<char>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const auto got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return got == bytes.size();
}

// The bytes into a buffer made for each read: every page of it is new.
void BM_RawRead(benchmark::State& state)
{
    const auto path = catalogueFile(static_cast<int>(state.range(0)));
    const auto size = std::filesystem::file_size(path);
    for (auto _ : state) {
        std::vector<char> bytes(size);
        if (!readInto(path, bytes)) state.SkipWithError("short read");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The bytes into a buffer that was made, and read into once, before the
// timing starts: what the page cache and memory allow, without the setting
// up of fresh pages.
void BM_RawReadReadyBuffer(benchmark::State& state)
{
    const auto path = catalogueFile(static_cast<int>(state.range(0)));
    const auto size = std::filesystem::file_size(path);
    std::vector<char> bytes(size);
    if (!readInto(path, bytes)) state.SkipWithError("short read");
    for (auto _ : state) {
        if (!readInto(path, bytes)) state.SkipWithError("short read");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_ReadDatafile(benchmark::State& state)
{
    const auto path = catalogueFile(static_cast<int>(state.range(0)));
    double resident = 0;
    for (auto _ : state) {
        const double before = bench::residentBytes();
        TMPEGAudioList list;
        TDatafileHeader h;
        if (list.ReadDatafile(path, h) != 0) state.SkipWithError("read failed");
        resident = bench::residentBytes() - before;
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
    state.counters["resident_bytes_per_entry"] = resident / static_cast<double>(state.range(0));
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

// A durable copy as `dd bs=1M conv=fsync` makes it: the file read and
// written in blocks of a megabyte, then synced once.
void BM_DurableCopy(benchmark::State& state)
{
    const auto source = catalogueFile(static_cast<int>(state.range(0)));
    const auto path = benchDir() / "copy-out.m3d";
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

// What `qnlv-cli convert IN OUT` does: read the catalogue, write it anew.
void BM_Convert(benchmark::State& state)
{
    const auto source = catalogueFile(static_cast<int>(state.range(0)));
    const auto path = benchDir() / "convert-out.m3d";
    for (auto _ : state) {
        TMPEGAudioList list;
        TDatafileHeader h;
        if (list.ReadDatafile(source, h) != 0 ||
            list.WriteDatafile(path, false, false, false, false, *h.AppId, *h.HeaderKind,
                               *h.HeaderSize, *h.HeaderData) != 0)
            state.SkipWithError("convert failed");
    }
}

} // namespace

// Several runs of each: in a virtual machine that hands freed memory back to
// its host, the first touch of fresh memory can cost far more than the work,
// and a single timed run would measure the host.
BENCHMARK(BM_RawRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RawReadReadyBuffer)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_ReadDatafile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RawWrite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_WriteDatafile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DurableCopy)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4);
BENCHMARK(BM_Convert)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4);

int main(int argc, char** argv)
{
    return qnlv::bench::runWithRatios(argc, argv,
                                      {{"BM_ReadDatafile", "BM_RawRead"},
                                       {"BM_ReadDatafile", "BM_RawReadReadyBuffer"},
                                       {"BM_WriteDatafile", "BM_RawWrite"},
                                       {"BM_Convert", "BM_DurableCopy"}});
}
