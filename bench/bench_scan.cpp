// Scanning a folder of 2,000 generated MP3 files into a catalogue, beside
// reading every byte of the same files with a plain buffered read. A scan
// needs only the start and the end of each file. The files take 0.5 and
// 2 GB in the temporary folder while the benchmark runs.
//
// Then one file at a time: a small MP3 file as the baseline, beside 16 GB of
// hole (a sparse file, no disk) and 64 MB of one frame header repeated.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "catalogue/audiolist.h"
#include "catalogue/scanner.h"
#include "platform/taglibreader.h"
#include "ratio.h"
#include "support/sparsefiles.h"
#include "support/tagfixtures.h"

using namespace qnlv;
namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 100;
constexpr std::size_t kFrame = 417; // MPEG-1 Layer III, 128 kbit/s, 44100 Hz

// Twenty album folders of a hundred files each, their sizes spread evenly
// around an average of averageKiB: a third without tags, a third with ID3v1,
// a third with only an ID3v2 tag.
const fs::path& musicFolder(int averageKiB)
{
    static test::TempDir root;
    static std::map<int, fs::path> made;
    fs::path& dir = made[averageKiB];
    if (!dir.empty()) return dir;
    dir = root / ("avg" + std::to_string(averageKiB));
    for (int f = 0; f < kFolders; ++f) {
        const fs::path album = dir / ("Album " + std::to_string(100 + f));
        fs::create_directories(album);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const int n = f * kFilesPerFolder + i;
            const auto kib = static_cast<std::size_t>(averageKiB / 2 + n * 37 % averageKiB);
            const std::size_t frames = kib * 1024 / kFrame;
            test::Bytes audio(frames * kFrame, 0);
            for (std::size_t k = 0; k < frames; ++k) {
                const std::uint8_t header[] = {0xFF, 0xFB, 0x90, 0x64};
                std::copy(std::begin(header), std::end(header), audio.begin() + k * kFrame);
            }
            const std::string title = "Track " + std::to_string(n);
            test::Bytes file;
            if (n % 3 == 1)
                file = test::concat({audio, test::id3v1Tag({.Title = title, .Artist = "Band"})});
            else if (n % 3 == 2)
                file = test::concat(
                    {test::id3v2Tag(
                         {test::id3v2Text("TIT2", title), test::id3v2Text("TPE1", "Band")}, 512),
                     audio});
            else
                file = std::move(audio);
            test::writeAll(album / (std::to_string(100 + i) + ".mp3"), file);
        }
    }
    return dir;
}

void BM_ReadAll(benchmark::State& state)
{
    const fs::path& folder = musicFolder(static_cast<int>(state.range(0)));
    std::vector<char> buffer(64 * 1024);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const fs::path& file : walkPaths({folder}).Files) {
            std::FILE* f = std::fopen(file.c_str(), "rb");
            if (!f) {
                state.SkipWithError("cannot open");
                break;
            }
            while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f)) bytes += n;
            std::fclose(f);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// What 'qnlv-cli scan' does before it writes the catalogue (which
// bench_datafile measures): walk, read tags and first frames, fill the list.
void scanInto(benchmark::State& state, unsigned jobs, bool tagLibrary)
{
    const fs::path& folder = musicFolder(static_cast<int>(state.range(0)));
    const platform::TTagLibID3v2Reader id3v2;
    TScanSettings settings;
    if (tagLibrary) settings.ID3v2 = &id3v2;
    for (auto _ : state) {
        TMPEGAudioList list;
        const TWalk walk = walkPaths({folder});
        scanFiles(walk.Files, settings, jobs, [&](std::size_t, TScannedFile& r) {
            if (r.Outcome == TScanOutcome::Taken) list.Add(r.Record);
        });
        if (list.Count() != kFolders * kFilesPerFolder) state.SkipWithError("files missing");
    }
}

void BM_Scan(benchmark::State& state)
{
    scanInto(state, 1, true);
}

void BM_ScanTwoJobs(benchmark::State& state)
{
    scanInto(state, 2, true);
}

// The same without ID3v2 texts, to show what TagLib adds.
void BM_ScanNoTagLib(benchmark::State& state)
{
    scanInto(state, 1, false);
}

enum class TOneFile { SmallMp3, Sparse, Repeated };

const fs::path& oneFile(TOneFile which)
{
    static test::TempDir dir;
    static fs::path paths[3];
    fs::path& path = paths[static_cast<int>(which)];
    if (!path.empty()) return path;
    const std::uint8_t header[] = {0xFF, 0xFB, 0x90, 0x64};
    switch (which) {
    case TOneFile::SmallMp3: {
        test::Bytes song(10000 * kFrame);
        for (std::size_t at = 0; at < song.size(); at += kFrame)
            std::copy(std::begin(header), std::end(header), song.begin() + at);
        path = dir / "song.mp3";
        test::writeAll(path, test::concat({song, test::id3v1Tag({.Title = "Song"})}));
        break;
    }
    case TOneFile::Sparse:
        path = dir / "x.mp3";
        if (!test::makeSparseFile(path, std::uint64_t{16} << 30)) std::abort();
        break;
    case TOneFile::Repeated: {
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

void scanOne(benchmark::State& state, TOneFile which, TScanOutcome expected)
{
    const fs::path& file = oneFile(which);
    const TScanSettings settings;
    for (auto _ : state)
        if (scanFile(file, settings).Outcome != expected) state.SkipWithError("unexpected outcome");
}

void BM_ScanFileSmallMp3(benchmark::State& state)
{
    scanOne(state, TOneFile::SmallMp3, TScanOutcome::Taken);
}

void BM_ScanFileSparse(benchmark::State& state)
{
    scanOne(state, TOneFile::Sparse, TScanOutcome::Skipped);
}

void BM_ScanFileRepeatedHeader(benchmark::State& state)
{
    scanOne(state, TOneFile::Repeated, TScanOutcome::Skipped);
}

} // namespace

// Average file sizes in KiB: small files, where opening a file costs about
// as much as reading it, and a size nearer to that of a song.
void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ReadAll)->Apply(sizes);
BENCHMARK(BM_Scan)->Apply(sizes);
BENCHMARK(BM_ScanTwoJobs)->Apply(sizes);
BENCHMARK(BM_ScanNoTagLib)->Apply(sizes);
BENCHMARK(BM_ScanFileSmallMp3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFileSparse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFileRepeatedHeader)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return qnlv::bench::runWithRatios(argc, argv,
                                      {{"BM_Scan", "BM_ReadAll"},
                                       {"BM_ScanTwoJobs", "BM_ReadAll"},
                                       {"BM_ScanNoTagLib", "BM_ReadAll"},
                                       {"BM_ScanFileSparse", "BM_ScanFileSmallMp3"},
                                       {"BM_ScanFileRepeatedHeader", "BM_ScanFileSmallMp3"}});
}
