// Opening catalogues of 100,000 and 1,000,000 entries in the viewer's window,
// from the start of LoadCatalogue until the totals are shown and painted,
// beside ReadDatafile alone on the same file.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include <malloc.h>
#include <sys/resource.h>

#include <QApplication>
#include <QLabel>

#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "catmain.h"
#include "listmodel.h"
#include "prompt.h"
#include "ratio.h"
#include "support/testfiles.h"

using namespace qnlv;

namespace {

const test::TempDir& benchDir() {
    static test::TempDir dir;
    return dir;
}

std::filesystem::path catalogueFile(int entries) {
    static std::map<int, std::filesystem::path> made;
    auto& path = made[entries];
    if (!path.empty()) return path;
    path = benchDir() / ("bench-" + std::to_string(entries) + ".m3d");
    TMPEGAudioList list;
    for (int i = 0; i < entries; ++i) {
        TMPEGAudioRecord r = test::sampleRecord(i, i % 7 ? "CD1" : "CD2");
        r.Selection = i % 3 == 0 ? 1 : 0;
        list.Add(r);
    }
    if (list.WriteDatafile(path, false, false, false, false, test::kViewerAppId, 1, 0,
                           makeOwnerBlock({})) != 0)
        std::abort();
    return path;
}

// Answers nothing: no box may appear while measuring.
class TSilentPrompter : public TPrompter {
public:
    TMsgDlgBtn message(QWidget*, const QString& text, TMsgDlgType, TMsgDlgButtons) override {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
        return mbOK;
    }
    int run(QDialog&) override { return 0; }
};

// A new window for each run, so that the first load shows what a user's
// first open costs, memory included.
std::unique_ptr<Tcatfrm> newWindow() {
    TViewerStart start;
    start.arguments = {QStringLiteral("qnlv")};
    const QString folder = QString::fromStdString(benchDir().path().string()) + '/';
    start.programFolder = folder;
    start.configFolder = folder;
    start.prompter = std::make_shared<TSilentPrompter>();
    auto made = std::make_unique<Tcatfrm>(std::move(start));
    made->show();
    QCoreApplication::processEvents();
    return made;
}

long maxRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The baseline reads into one list that is cleared between opens, as the
// window's own list is, so that both meet the allocator in the same state.
void BM_ReadDatafile(benchmark::State& state) {
    const auto path = catalogueFile(static_cast<int>(state.range(0)));
    TMPEGAudioList list;
    double held = -1;
    for (auto _ : state) {
        state.PauseTiming();
        list.Clear();
        const double before = bench::heapInUse();
        state.ResumeTiming();

        TDatafileHeader h;
        if (list.ReadDatafile(path, h) != 0) state.SkipWithError("read failed");

        state.PauseTiming();
        if (held < 0) held = bench::heapInUse() - before;
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_entry"] = held / static_cast<double>(state.range(0));
}

void BM_WindowOpen(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const auto path = catalogueFile(entries);
    const auto window = newWindow();
    Tcatfrm& w = *window;
    double held = -1;
    long rssGrowth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.listModel()->clearRows();
        w.AudioList.Clear();
        const double before = bench::heapInUse();
        const long rssBefore = maxRssKiB();
        state.ResumeTiming();

        w.CurrentFileName = QString::fromStdString(path.string());
        w.LoadCatalogue();
        QCoreApplication::processEvents(); // lays the rows out and paints them

        state.PauseTiming();
        if (held < 0) held = bench::heapInUse() - before;
        rssGrowth = std::max(rssGrowth, maxRssKiB() - rssBefore);
        if (w.listModel()->rowCount() != entries || w.lblTotalFiles->text().toInt() != entries)
            state.SkipWithError("not all shown");
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_entry"] = held / entries;
    state.counters["peak_rss_growth_bytes_per_entry"] =
        1024.0 * static_cast<double>(rssGrowth) / entries;
}

} // namespace

BENCHMARK(BM_ReadDatafile)->Arg(100000)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOpen)->Arg(100000)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDatafile)->Arg(1000000)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOpen)->Arg(1000000)->Iterations(4)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Memory freed by one open stays with the process for the next, on both
    // sides alike; otherwise whichever side happens to hold the top of the
    // heap pays for fresh pages and the other does not.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    QApplication app(argc, argv);
    // Both sides start from files in the page cache and an allocator that has
    // seen a catalogue before.
    for (int entries : {100000, 1000000}) {
        TMPEGAudioList list;
        TDatafileHeader h;
        list.ReadDatafile(catalogueFile(entries), h);
    }
    return qnlv::bench::runWithRatios(argc, argv, {{"BM_WindowOpen", "BM_ReadDatafile"}}, true);
}
