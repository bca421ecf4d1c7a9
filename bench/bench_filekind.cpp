// DetectFileKind over a 256 MB file without frames, beside plain buffered
// reads of the same file. The bytes are noise in which every 0xFF is followed
// by a byte that cannot continue a sync, so the scan runs to the end while
// meeting a possible sync start as often as in compressed data.
//
// Then hostile files beside a small MP3 file: 16 GB of hole (a sparse file,
// no disk) and 64 MB of one frame header repeated, whose candidates never
// confirm; and the viewer's check before it opens a catalogue.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "audio/filekind.h"
#include "ratio.h"
#include "support/sparsefiles.h"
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

enum class THostile { SmallMp3, Sparse, Repeated };

const std::filesystem::path& hostileFile(THostile which)
{
    static test::TempDir dir;
    static std::filesystem::path paths[3];
    auto& path = paths[static_cast<int>(which)];
    if (!path.empty()) return path;
    constexpr std::size_t kFrame = 417; // MPEG-1 Layer III, 128 kbit/s, 44100 Hz
    const std::uint8_t header[] = {0xFF, 0xFB, 0x90, 0x64};
    switch (which) {
    case THostile::SmallMp3: {
        // Four megabytes of frames, a song's worth.
        test::Bytes song(10000 * kFrame);
        for (std::size_t at = 0; at < song.size(); at += kFrame)
            std::copy(std::begin(header), std::end(header), song.begin() + at);
        path = dir / "song.mp3";
        test::writeAll(path, song);
        break;
    }
    case THostile::Sparse:
        path = dir / "x.mp3";
        if (!test::makeSparseFile(path, std::uint64_t{16} << 30)) std::abort();
        break;
    case THostile::Repeated: {
        test::Bytes repeated(64u << 20);
        for (std::size_t at = 0; at < repeated.size(); at += 4)
            std::copy(std::begin(header), std::end(header), repeated.begin() + at);
        path = dir / "repeated.mp3";
        test::writeAll(path, repeated);
        break;
    }
    }
    return path;
}

void kindOf(benchmark::State& state, THostile which, std::int32_t scanLimit, int expected)
{
    const auto& path = hostileFile(which);
    for (auto _ : state)
        if (DetectFileKind(path, scanLimit) != expected) state.SkipWithError("unexpected kind");
}

void BM_KindSmallMp3(benchmark::State& state)
{
    kindOf(state, THostile::SmallMp3, kDefaultScanLimit, fkMpegAudio);
}

void BM_KindSparse(benchmark::State& state)
{
    kindOf(state, THostile::Sparse, kDefaultScanLimit, fkOther);
}

// Asked for the whole file, the holes are still passed over.
void BM_KindSparseWholeFile(benchmark::State& state)
{
    kindOf(state, THostile::Sparse, 0, fkOther);
}

void BM_KindRepeatedHeader(benchmark::State& state)
{
    kindOf(state, THostile::Repeated, kDefaultScanLimit, fkOther);
}

// The last candidates' frames run past the end: damaged or cut short.
void BM_KindRepeatedHeaderWholeFile(benchmark::State& state)
{
    kindOf(state, THostile::Repeated, 0, fkUnreadable);
}

// What the viewer asks before it opens a file as a catalogue.
void BM_OpenCheckSparse(benchmark::State& state)
{
    const auto& path = hostileFile(THostile::Sparse);
    for (auto _ : state)
        if (DetectDatafileKind(path) != fkOther) state.SkipWithError("unexpected kind");
}

} // namespace

BENCHMARK(BM_KindSmallMp3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KindSparse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KindSparseWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KindRepeatedHeader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KindRepeatedHeaderWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCheckSparse)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectFileKind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectFileKindWithHook)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return qnlv::bench::runWithRatios(argc, argv,
                                      {{"BM_DetectFileKind", "BM_PlainRead"},
                                       {"BM_DetectFileKindWithHook", "BM_PlainRead"},
                                       {"BM_ByteRead", "BM_PlainRead"},
                                       {"BM_KindSparse", "BM_KindSmallMp3"},
                                       {"BM_KindSparseWholeFile", "BM_KindSmallMp3"},
                                       {"BM_KindRepeatedHeader", "BM_KindSmallMp3"},
                                       {"BM_KindRepeatedHeaderWholeFile", "BM_KindSmallMp3"},
                                       {"BM_OpenCheckSparse", "BM_KindSmallMp3"}});
}
