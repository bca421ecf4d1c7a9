// Finding the files of many entries: qnlv-cli locate beside dump of the same
// catalogue (entries on discs that are not mounted; entries of files gone
// from a big folder), and Play checked's playlist of 333,334 entries beside
// writing a playlist of the same entries as stored.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "audio/drives.h"
#include "benchdata.h"
#include "catalogue/presentfiles.h"
#include "cli.h"
#include "ratio.h"
#include "support/fakedrives.h"

using namespace qnlv;
using bench::benchDir;

namespace {

void runCommand(benchmark::State& state, const char* command)
{
    const auto path = bench::catalogueFile(static_cast<int>(state.range(0)));
    std::ofstream out("/dev/null");
    std::ostringstream err;
    for (auto _ : state) {
        if (cli::runCli({command, path.string()}, out, err) != 0)
            state.SkipWithError("command failed");
    }
}

void BM_Dump(benchmark::State& state)
{
    runCommand(state, "dump");
}

void BM_Locate(benchmark::State& state)
{
    runCommand(state, "locate");
}

constexpr int kGoneEntries = 20'000;
constexpr int kFilesInFolder = 1723;

// Entries stored as "<folder>/nope<i>.mp3" in a folder of 1,723 other files,
// without a label, with a volume of an empty label mounted: every entry is
// looked for where the path says and again on that volume. Argument 0: the
// volume is "/", so both looks go through the same big folder; 1: it is a
// volume of its own, where the path's first folder is not.
struct TGoneFiles {
    std::filesystem::path catalogue = benchDir() / "gone.m3d";
    test::TScopedFakeDrives drives;

    explicit TGoneFiles(bool volumeOfItsOwn)
    {
        const auto volume = benchDir() / "unlabelled";
        std::filesystem::create_directories(volume);
        drives.fake().drives = {{volumeOfItsOwn ? volume : "/", dtFixed, ""}};
        const auto folder = benchDir() / "Big";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < kFilesInFolder; ++i) {
            const auto file = folder / ("lib" + std::to_string(i) + ".so");
            if (!std::filesystem::exists(file)) test::writeText(file, "x");
        }
        if (std::filesystem::exists(catalogue)) return;
        TMPEGAudioList list;
        for (int i = 0; i < kGoneEntries; ++i) {
            TMPEGAudioRecord r = test::sampleRecord(i, "");
            r.FileName.assign((folder / ("nope" + std::to_string(i) + ".mp3")).string());
            list.Add(r);
        }
        if (list.WriteDatafile(catalogue, false, false, false, false, test::kViewerAppId, 1, 0,
                               makeOwnerBlock({})) != 0)
            std::abort();
    }
};

void runOnGoneFiles(benchmark::State& state, const char* command)
{
    TGoneFiles gone(state.range(0) != 0);
    std::ofstream out("/dev/null");
    std::ostringstream err;
    for (auto _ : state)
        if (cli::runCli({command, gone.catalogue.string()}, out, err) != 0)
            state.SkipWithError("command failed");
}

void BM_DumpGone(benchmark::State& state)
{
    runOnGoneFiles(state, "dump");
}

void BM_LocateGone(benchmark::State& state)
{
    runOnGoneFiles(state, "locate");
}

constexpr int kChecked = 333'334;
constexpr int kFilesOnDisc = 1000;

// Every entry checked, stored as "D:\Music\N.mp3"; on disc DISC1 the first
// thousand names exist, so each entry on it costs a real existence test.
struct TPlayList {
    TMPEGAudioList list;
    std::vector<const TMPEGAudio*> entries;
    std::filesystem::path disc = benchDir() / "DISC1";

    explicit TPlayList(const char* label)
    {
        std::filesystem::create_directories(disc / "Music");
        for (int i = 0; i < kFilesOnDisc; ++i) {
            const auto file = disc / "Music" / (std::to_string(i) + ".mp3");
            if (!std::filesystem::exists(file)) test::writeText(file, "audio");
        }
        for (int i = 0; i < kChecked; ++i) {
            TMPEGAudioRecord r = test::sampleRecord(i, label);
            r.FileName.assign("D:\\Music\\" + std::to_string(i % kFilesOnDisc) + ".mp3");
            r.Selection = 1;
            entries.push_back(&list.Add(r));
        }
    }
};

const char* labelFor(const benchmark::State& state)
{
    return state.range(0) ? "DISC1" : "ABSENT";
}

void BM_WritePlaylist(benchmark::State& state)
{
    TPlayList p(labelFor(state));
    const auto out = benchDir() / "stored.m3u";
    for (auto _ : state)
        if (p.list.WritePlaylist(out, false, true, false, false) != 0)
            state.SkipWithError("write failed");
}

void BM_PlayChecked(benchmark::State& state)
{
    TPlayList p(labelFor(state));
    test::TScopedFakeDrives drives({{p.disc, dtCDROM, "DISC1"}});
    const auto out = benchDir() / "present.m3u";
    for (auto _ : state) {
        // What the command does before its worker starts, then the worker.
        std::vector<const TMPEGAudio*> checked;
        for (const TMPEGAudio* e : p.list.items())
            if (e->isChecked()) checked.push_back(e);
        TVolumeSnapshot volumes;
        volumes.ReadLabels(TMPEGAudio::kDefaultDriveTypes);
        std::atomic<bool> cancel{false};
        std::atomic<int> done{0};
        const TPresentPlaylist r = WritePresentPlaylist(checked, out, {}, volumes, cancel, done);
        if (!r.ok) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(r.written);
    }
}

} // namespace

BENCHMARK(BM_Dump)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Locate)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DumpGone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateGone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Argument 1: the disc is mounted and the files are there; 0: no disc.
BENCHMARK(BM_WritePlaylist)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayChecked)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return qnlv::bench::runWithRatios(argc, argv,
                                      {{"BM_Locate", "BM_Dump"},
                                       {"BM_LocateGone", "BM_DumpGone"},
                                       {"BM_PlayChecked", "BM_WritePlaylist"}});
}
