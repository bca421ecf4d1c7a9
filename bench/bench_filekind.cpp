// DetectFileKind over a 256 MB file without frames, beside plain buffered
// reads of the same file. The bytes are noise in which every 0xFF is followed
// by a byte that cannot continue a sync, so the scan runs to the end while
// meeting a possible sync start as often as in compressed data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "audio/filekind.h"
#include "ratio.h"
#include "support/testfiles.h"
#include "util/pending.h"

using namespace qnlv;

namespace {

constexpr std::size_t kFileSize = 256u << 20;
constexpr std::size_t kChunk = 256u << 10;

const std::filesystem::path& noiseFile()
{
    static test::TempDir dir;
    static std::filesystem::path path;
    if (!path.empty()) return path;
    path = dir / "noise.bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<std::uint8_t> chunk(kChunk);
    std::uint64_t x = 0x9E3779B97F4A7C15u;
    std::uint8_t prev = 0;
    for (std::size_t done = 0; done < kFileSize; done += kChunk) {
        for (auto& b : chunk) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            b = static_cast<std::uint8_t>(x >> 24);
            if (prev == 0xFF && b >= 0xE0) b &= 0x7F;
            prev = b;
        }
        if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) std::abort();
    }
    std::fclose(f);
    return path;
}

void BM_PlainRead(benchmark::State& state)
{
    const auto& path = noiseFile();
    std::vector<char> buffer(kChunk);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::size_t total = 0;
        while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), f)) {
            benchmark::DoNotOptimize(buffer.data());
            total += got;
        }
        std::fclose(f);
        if (total != kFileSize) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

// One byte at a time through stdio's buffer, the way the scan's rules read.
void BM_ByteRead(benchmark::State& state)
{
    const auto& path = noiseFile();
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::uint32_t window = 0;
        int c;
        while ((c = getc_unlocked(f)) != EOF) window = window << 8 | static_cast<std::uint32_t>(c);
        std::fclose(f);
        benchmark::DoNotOptimize(window);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_DetectFileKind(benchmark::State& state)
{
    const auto& path = noiseFile();
    for (auto _ : state)
        if (DetectFileKind(path, 0) != fkOther) state.SkipWithError("frames found in the noise");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void doNothing() {}

// As in the viewer: a host hook is called every 300 bytes.
void BM_DetectFileKindWithHook(benchmark::State& state)
{
    const auto& path = noiseFile();
    SetPendingMessagesHook(doNothing);
    for (auto _ : state)
        if (DetectFileKind(path, 0) != fkOther) state.SkipWithError("frames found in the noise");
    SetPendingMessagesHook(nullptr);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

} // namespace

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectFileKind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectFileKindWithHook)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return qnlv::bench::runWithRatios(argc, argv,
                                      {{"BM_DetectFileKind", "BM_PlainRead"},
                                       {"BM_DetectFileKindWithHook", "BM_PlainRead"},
                                       {"BM_ByteRead", "BM_PlainRead"}});
}
