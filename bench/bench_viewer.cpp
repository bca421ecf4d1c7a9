// Opening catalogues of 100,000 and 1,000,000 entries in the viewer's window,
// from the start of LoadCatalogue until the totals are shown and painted,
// beside ReadDatafile alone on the same file. Then, on the opened million:
// the longest single step the user-interface thread spends while a query
// typed in the filter box runs, ordering the list by a column header (at
// rest, and just after a load while its texts are being indexed), and a disc
// going into a drive and out again. Times are wall-clock times (manual
// time); the ratio lines compare them with ReadDatafile of the same
// file in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "benchdata.h"
#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "dialogs/copyprogressdialog.h"
#include "dialogs/exportdialog.h"
#include "dialogs/prompter.h"
#include "platform/volumes.h"
#include "platform/volumewatch.h"
#include "ratio.h"
#include "support/fakedrives.h"
#include "support/testfiles.h"
#include "window/catalogueencoding.h"
#include "window/cataloguewindow.h"
#include "window/filterrunner.h"
#include "window/listmodel.h"
#include <cstdio>
#include <utility>

using namespace qnlv;
using bench::benchDir;

namespace {

// Answers nothing: no box may appear while measuring, but for a save's,
// whose file dialog it answers with saveTo and the file type saveType
// (1-based), its question with No and its confirmation with OK.
class TSilentPrompter : public TPrompter {
public:
    QString saveTo;
    int saveType = 0;
    // An export's file; its dialog is answered with the template it offers
    // first, for all entries.
    QString exportTo;

    bool exportRefused = false;

    TMsgDlgBtn message(QWidget*, const QString& text, TMsgDlgType, TMsgDlgButtons buttons) override
    {
        if (!saveTo.isEmpty() || !exportTo.isEmpty()) return buttons.testFlag(mbNo) ? mbNo : mbOK;
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
        return mbOK;
    }
    int run(QDialog& dialog) override
    {
        if (auto* form = qobject_cast<TfrmExport*>(&dialog); form && !exportTo.isEmpty()) {
            if (exportRefused) return 0;
            form->setEntries(TfrmExport::TEntries::All);
            form->ebFile->setText(exportTo);
            return QDialog::Accepted;
        }
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (!files || saveTo.isEmpty()) return 0;
        files->selectNameFilter(files->nameFilters().value(saveType - 1));
        files->selectFile(saveTo);
        return QDialog::Accepted;
    }
};

std::shared_ptr<TSilentPrompter> silentPrompter()
{
    static const auto prompter = std::make_shared<TSilentPrompter>();
    return prompter;
}

// The drives the windows see, and what tells them a disc went in or out.
const std::shared_ptr<test::TFakeDrives>& fakeDrives()
{
    static const auto drives = std::make_shared<test::TFakeDrives>();
    return drives;
}

platform::TVolumeChangeSource& volumeChanges()
{
    static platform::TVolumeChangeSource source;
    return source;
}

std::shared_ptr<platform::TVolumeChangeSource> volumeChangesForWindow()
{
    return {&volumeChanges(), [](platform::TVolumeChangeSource*) {}};
}

// A new window for each run, so that the first load shows what a user's
// first open costs, memory included.
std::unique_ptr<Tcatfrm> newWindow()
{
    TViewerStart start;
    start.volumeChanges = volumeChangesForWindow();
    start.arguments = {QStringLiteral("qnlv")};
    const QString folder = QString::fromStdString(benchDir().path().string()) + '/';
    start.programFolder = folder;
    start.configFolder = folder;
    start.prompter = silentPrompter();
    auto made = std::make_unique<Tcatfrm>(std::move(start));
    made->show();
    QCoreApplication::processEvents();
    return made;
}

// The reading sets up its pages on a second thread, so the time one thread
// spends would leave part of its work out: both sides are timed by the clock.
double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The processor time of the calling thread.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

long maxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Each iteration opens the file both ways in turn, into the same list: once
// with ReadDatafile alone (the window's hooks taken out), once through the
// window from the start of LoadCatalogue until the totals are shown and
// painted. Alternating keeps the ratio clear of how busy the machine was at
// one moment or another, and the shared list gives both sides the same
// memory to fill.
struct TResult {
    double readMs = 0;
    double windowMs = 0;
};
std::map<int, TResult>& results()
{
    static std::map<int, TResult> r;
    return r;
}

void waitForLoad(const Tcatfrm& w)
{
    while (w.isLoading()) {
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
}

void waitForIndex(const Tcatfrm& w)
{
    while (w.isIndexing()) {
        QCoreApplication::processEvents();
        QThread::usleep(1000);
    }
}

void BM_OpenCatalogue(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const auto path = bench::catalogueFile(entries, true);
    const auto window = newWindow();
    Tcatfrm& w = *window;
    const QString fileName = QString::fromStdString(path.string());
    double readTime = 0;
    double windowTime = 0;
    double readHeld = -1;
    double windowHeld = -1;
    long rssGrowth = 0;
    double firstScreenTime = 0;
    for (auto _ : state) {
        // The last open's texts are indexed on a thread that reads the
        // entries and would take its time from the reading measured next.
        waitForIndex(w);
        w.listModel()->clearRows();
        w.AudioList.Clear();
        const auto hooks = std::exchange(w.AudioList.OnLoadProgress, nullptr);
        double before = bench::heapInUse();
        double start = wallSeconds();
        TDatafileHeader h;
        if (w.AudioList.ReadDatafile(path, h) != 0) state.SkipWithError("read failed");
        const double read = wallSeconds() - start;
        if (readHeld < 0) readHeld = bench::heapInUse() - before;
        w.AudioList.OnLoadProgress = hooks;

        w.AudioList.Clear();
        before = bench::heapInUse();
        const long rssBefore = maxRssKiB();
        start = wallSeconds();
        w.CurrentFileName = fileName;
        w.LoadCatalogue();
        QCoreApplication::processEvents(); // lays the first rows out and paints them
        firstScreenTime += wallSeconds() - start;
        waitForLoad(w);
        QCoreApplication::processEvents(); // the last rows and the totals
        const double open = wallSeconds() - start;
        if (windowHeld < 0) windowHeld = bench::heapInUse() - before;
        rssGrowth = std::max(rssGrowth, maxRssKiB() - rssBefore);
        if (w.listModel()->rowCount() != entries || w.lblTotalFiles->text().toInt() != entries)
            state.SkipWithError("not all shown");

        state.SetIterationTime(open);
        readTime += read;
        windowTime += open;
    }
    const double n = static_cast<double>(state.iterations());
    results()[entries] = {1e3 * readTime / n, 1e3 * windowTime / n};
    state.counters["read_ms"] = 1e3 * readTime / n;
    state.counters["window_ms"] = 1e3 * windowTime / n;
    state.counters["first_screen_ms"] = 1e3 * firstScreenTime / n;
    state.counters["ratio"] = windowTime / readTime;
    state.counters["read_heap_per_entry"] = readHeld / entries;
    state.counters["window_heap_per_entry"] = windowHeld / entries;
    state.counters["window_peak_rss_per_entry"] = 1024.0 * static_cast<double>(rssGrowth) / entries;
}

// The window the finding benchmarks share, with the million entries open;
// it goes before the application does.
std::unique_ptr<Tcatfrm>& millionHolder()
{
    static std::unique_ptr<Tcatfrm> window;
    return window;
}

Tcatfrm& millionWindow()
{
    std::unique_ptr<Tcatfrm>& window = millionHolder();
    if (!window) {
        window = newWindow();
        window->CurrentFileName =
            QString::fromStdString(bench::catalogueFile(1000000, true).string());
        window->LoadCatalogue();
        waitForLoad(*window);
        QCoreApplication::processEvents();
        // Finding and ordering are measured on a window at rest.
        waitForIndex(*window);
    }
    return *window;
}

struct TFindResult {
    double longestStepMs = 0;
    double wholeRunMs = 0;
};
std::map<std::string, TFindResult>& findResults()
{
    static std::map<std::string, TFindResult> r;
    return r;
}

// From the keystroke that completes the query to the rows painted: every
// turn of the event loop is one step, and the longest is what the user
// could feel. The thread's own work runs meanwhile and is not a step.
void BM_FilterUiStep(benchmark::State& state, const char* query)
{
    Tcatfrm& w = millionWindow();
    double longest = 0;
    double whole = 0;
    for (auto _ : state) {
        w.ebFilter->clear();
        while (w.isFiltering()) QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        double iterationLongest = 0;
        const double begin = wallSeconds();
        w.ebFilter->setText(QString::fromLatin1(query));
        iterationLongest = wallSeconds() - begin;
        for (bool last = false; !last;) {
            last = !w.isFiltering();
            const double t = wallSeconds();
            QCoreApplication::processEvents(); // the answer, the reset and the paint
            iterationLongest = std::max(iterationLongest, wallSeconds() - t);
            if (!last) QThread::usleep(200);
        }
        whole += wallSeconds() - begin;
        if (w.listModel()->rowCount() == 0 || w.listModel()->rowCount() == 1000000)
            state.SkipWithError("the query chose all or nothing");

        // Emptying the box shows every entry again, in one step too.
        const double t = wallSeconds();
        w.ebFilter->clear();
        QCoreApplication::processEvents();
        iterationLongest = std::max(iterationLongest, wallSeconds() - t);

        state.SetIterationTime(iterationLongest);
        longest = std::max(longest, iterationLongest);
    }
    findResults()[std::string("FilterUiStep(") + query + ")"] = {
        1e3 * longest, 1e3 * whole / static_cast<double>(state.iterations())};
    state.counters["longest_step_ms"] = 1e3 * longest;
    state.counters["whole_run_ms"] = 1e3 * whole / static_cast<double>(state.iterations());
}

// A header click, from the click to the rows painted in the new order: key
// making and sorting on the thread, rearranging the list and the checks and
// painting on the user-interface thread. Answers how long that took and the
// longest step of that thread.
std::pair<double, double> clickHeader(Tcatfrm& w, int column)
{
    double step = 0;
    const double begin = wallSeconds();
    w.ListView1ColumnClick(column);
    step = wallSeconds() - begin;
    for (bool last = false; !last;) {
        last = !w.isSorting();
        const double t = wallSeconds();
        QCoreApplication::processEvents();
        step = std::max(step, wallSeconds() - t);
        if (!last) QThread::usleep(200);
    }
    return {wallSeconds() - begin, step};
}

// The clicks on one header that a benchmark times: each the iteration's
// time, their mean and their longest step kept under name.
struct THeaderClicks {
    benchmark::State& state;
    Tcatfrm& w;
    int column;
    double total = 0;
    double longest = 0;

    void click()
    {
        const auto [took, step] = clickHeader(w, column);
        if (w.sortColumn() != column) state.SkipWithError("not sorted");
        state.SetIterationTime(took);
        total += took;
        longest = std::max(longest, step);
    }
    void keep(const std::string& name)
    {
        findResults()[name + "/" + std::to_string(column)] = {
            1e3 * total / static_cast<double>(state.iterations()), 0};
        findResults()[name + "UiStep/" + std::to_string(column)] = {1e3 * longest, 0};
        state.counters["longest_step_ms"] = 1e3 * longest;
    }
};

// A header click on the million at rest.
void BM_ColumnSort(benchmark::State& state)
{
    Tcatfrm& w = millionWindow();
    THeaderClicks clicks{state, w, static_cast<int>(state.range(0))};
    for (auto _ : state) {
        // Another column first, so each click sorts from the same kind of order.
        clickHeader(w, TAudioListModel::colFileName);
        clicks.click();
    }
    clicks.keep("ColumnSort");
}

// A header click on the million just loaded, while its texts are still
// being indexed for finding on a thread of their own.
void BM_ColumnSortWhileIndexing(benchmark::State& state)
{
    Tcatfrm& w = millionWindow();
    THeaderClicks clicks{state, w, static_cast<int>(state.range(0))};
    for (auto _ : state) {
        w.LoadCatalogue();
        waitForLoad(w);
        QCoreApplication::processEvents();
        // The indexing starts a little after the load.
        const double indexingFrom = wallSeconds() + TFilterRunner::kPrepareDelayMs / 1e3 + 0.05;
        while (wallSeconds() < indexingFrom) {
            QCoreApplication::processEvents();
            QThread::usleep(1000);
        }
        if (!w.isIndexing()) state.SkipWithError("the indexing was over before the click");
        clicks.click();
    }
    // The benchmarks after this one find the window at rest.
    waitForIndex(w);
    clicks.keep("ColumnSortWhileIndexing");
}

// Play checked on the million, a third of it checked: from the click until
// the progress window shows, which a user waits for with nothing on screen.
// The window's Cancel is pressed as soon as it shows.
class TProgressWatch : public QObject {
public:
    double shownAt = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && shownAt == 0)
            if (auto* progress = qobject_cast<TfrmCopyProgress*>(watched)) {
                shownAt = wallSeconds();
                progress->Cancelled = true;
            }
        return false;
    }
};

void BM_PlayCheckedProgress(benchmark::State& state)
{
    Tcatfrm& w = millionWindow();
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((benchDir() / "cache").string()));
    TProgressWatch watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    double total = 0;
    for (auto _ : state) {
        watch.shownAt = 0;
        const double begin = wallSeconds();
        w.btnPlayClick();
        if (watch.shownAt == 0) state.SkipWithError("no progress window");
        state.SetIterationTime(watch.shownAt - begin);
        total += watch.shownAt - begin;
    }
    QCoreApplication::instance()->removeEventFilter(&watch);
    findResults()["PlayCheckedProgressShown"] = {
        1e3 * total / static_cast<double>(state.iterations()), 0};
}
BENCHMARK(BM_PlayCheckedProgress)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A disc that a seventh of the million names goes into a drive and comes out
// again, with a query in the filter box: from the mount table's word to the
// marks, the line of discs and the rows the query shows, painted. The
// watcher lets a burst of changes settle first, and the entries' presence is
// worked out on a thread; neither is a step of the user-interface thread,
// whose longest single step is what the user could feel. The processor time
// that thread spends on a change in all is counted as well (an upper bound:
// its turns of the loop while it waits are in it), and the whole time of a
// change, settling included.
void BM_MountChange(benchmark::State& state, const char* query)
{
    Tcatfrm& w = millionWindow();
    w.ebFilter->setText(QString::fromLatin1(query));
    while (w.isFiltering()) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    double longest = 0;
    double whole = 0;
    double uiCpu = 0;
    int changes = 0;
    for (auto _ : state) {
        double iterationLongest = 0;
        for (const bool in : {true, false}) {
            if (in)
                fakeDrives()->drives.push_back({"/media/cdrom", dtCDROM, "CD2"});
            else
                fakeDrives()->drives.clear();
            const QString wanted = in ? QStringLiteral("Here: CD2") : QString();
            const double begin = wallSeconds();
            const double cpuBegin = threadCpuSeconds();
            volumeChanges().notifyChanged();
            double step = wallSeconds() - begin;
            for (bool last = false; !last;) {
                last = w.pnlFilter->lblHere->text() == wanted &&
                       !w.catalogueList().isFindingPresence() && !w.isFiltering();
                const double t = wallSeconds();
                QCoreApplication::processEvents(); // the look, the answer, the rows, the paint
                step = std::max(step, wallSeconds() - t);
                if (!last) QThread::usleep(1000);
            }
            whole += wallSeconds() - begin;
            uiCpu = std::max(uiCpu, threadCpuSeconds() - cpuBegin);
            ++changes;
            iterationLongest = std::max(iterationLongest, step);
            const int rows = w.listModel()->rowCount();
            if (*query && (in ? rows != 1000000 / 7 + 1 : rows != 0))
                state.SkipWithError("the query did not follow the disc");
        }
        state.SetIterationTime(iterationLongest);
        longest = std::max(longest, iterationLongest);
    }
    w.ebFilter->clear();
    while (w.isFiltering()) QCoreApplication::processEvents();
    findResults()[std::string("MountChangeUiStep(") + query + ")"] = {1e3 * longest, 0};
    findResults()[std::string("MountChangeWhole(") + query + ")"] = {1e3 * whole / changes, 0};
    findResults()[std::string("MountChangeUiCpu(") + query + ")"] = {1e3 * uiCpu, 0};
    state.counters["longest_step_ms"] = 1e3 * longest;
    state.counters["ui_cpu_ms"] = 1e3 * uiCpu;
    state.counters["whole_change_ms"] = 1e3 * whole / changes;
}

// One look at this machine's own volumes, labels and all, as the watcher
// takes it after each burst of changes on the user-interface thread.
void BM_LookAtSystemVolumes(benchmark::State& state)
{
    const auto fake = SetDriveProvider(platform::makeVolumeProvider());
    std::size_t volumes = 0;
    double total = 0;
    for (auto _ : state) {
        const double begin = wallSeconds();
        volumes = MountedVolumes().size();
        const double took = wallSeconds() - begin;
        state.SetIterationTime(took);
        total += took;
    }
    SetDriveProvider(fake);
    findResults()["LookAtSystemVolumes"] = {1e3 * total / static_cast<double>(state.iterations()),
                                            0};
    state.counters["volumes"] = static_cast<double>(volumes);
}

// The guess whether a catalogue just read reads better in another code page,
// which runs on a thread of its own, beside reading the same million. Plain
// ASCII texts walk every entry and keep none; Cyrillic ones stop once the
// guess has its megabyte, which the guess then reads in every code page.
struct TGuessResult {
    double guessMs = 0, readMs = 0;
};
std::map<std::string, TGuessResult>& guessResults()
{
    static std::map<std::string, TGuessResult> r;
    return r;
}

std::filesystem::path cyrillicCatalogue()
{
    static std::filesystem::path path;
    if (!path.empty()) return path;
    path = bench::benchDir() / "bench-cyrillic-1000000.m3d";
    TMPEGAudioList list;
    for (int i = 0; i < 1000000; ++i) {
        TMPEGAudioRecord r = test::sampleRecord(i, "CD1");
        r.Artist.assign("\xC0\xEB\xEB\xE0 \xCF\xF3\xE3\xE0\xF7\xB8\xE2\xE0");
        r.Title.assign("\xCC\xE8\xEB\xEB\xE8\xEE\xED \xE0\xEB\xFB\xF5 \xF0\xEE\xE7 " +
                       std::to_string(i));
        list.Add(r);
    }
    if (list.WriteDatafile(path, false, false, false, false, test::kViewerAppId, 1, 0,
                           makeOwnerBlock({})) != 0)
        std::abort();
    return path;
}

void BM_EncodingGuess(benchmark::State& state, bool cyrillic)
{
    const std::filesystem::path path =
        cyrillic ? cyrillicCatalogue() : bench::catalogueFile(1000000);
    double guessMs = 0, readMs = 0;
    for (auto _ : state) {
        TMPEGAudioList list;
        TDatafileHeader header;
        const auto t0 = std::chrono::steady_clock::now();
        list.ReadDatafile(path, header);
        const auto t1 = std::chrono::steady_clock::now();
        const std::vector<std::string_view> texts = guessTexts(list.items());
        const TEncodingGuess guess = guessEncoding(texts, TTextEncoding());
        benchmark::DoNotOptimize(guess.best);
        const auto t2 = std::chrono::steady_clock::now();
        if (cyrillic && !guess.clearlyBetter) state.SkipWithError("no offer for Cyrillic");
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
        guessMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        readMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    guessResults()[cyrillic ? "cyrillic" : "ascii"] = {guessMs / state.iterations(),
                                                       readMs / state.iterations()};
}

// The longest time the user-interface thread went without turning its loop
// while a command ran, watched by a timer due every millisecond, and the
// command's whole time.
struct TUiSteps {
    double longest = 0;
    double whole = 0;
};
TUiSteps measureUiSteps(const std::function<void()>& command)
{
    double last = wallSeconds();
    double longest = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double now = wallSeconds();
        longest = std::max(longest, now - last);
        last = now;
    });
    heartbeat.start();
    const double begin = wallSeconds();
    last = begin;
    command();
    const double end = wallSeconds();
    return {std::max(longest, end - last), end - begin};
}

// Saving the whole million through the Save button, from the click to the
// confirmation: the longest time the user-interface thread went without
// turning its event loop, as a timer that asks to run every millisecond
// sees it. type: 1 order form, 2 playlist, 3 catalogue.
void BM_SaveUiStep(benchmark::State& state)
{
    Tcatfrm& w = millionWindow();
    const int type = static_cast<int>(state.range(0));
    TSilentPrompter& prompter = *silentPrompter();
    prompter.saveTo = QString::fromStdString(
        (benchDir().path() / (type == 2 ? "saved.m3u" : "saved.m3d")).string());
    prompter.saveType = type;
    double longest = 0;
    double whole = 0;
    for (auto _ : state) {
        const TUiSteps steps = measureUiSteps([&] { w.btnSave->click(); });
        whole += steps.whole;
        state.SetIterationTime(steps.longest);
        longest = std::max(longest, steps.longest);
    }
    prompter.saveTo.clear();
    const std::string name = "SaveUiStep/" + std::to_string(type);
    findResults()[name] = {1e3 * longest, 0};
    findResults()["SaveWhole/" + std::to_string(type)] = {
        1e3 * whole / static_cast<double>(state.iterations()), 0};
    state.counters["longest_step_ms"] = 1e3 * longest;
    state.counters["whole_save_ms"] = 1e3 * whole / static_cast<double>(state.iterations());
}

// Exporting the whole million with the template the dialog offers first,
// from the menu entry to the question whether to open the document: the
// longest time the user-interface thread went without turning its loop.
void BM_ExportUiStep(benchmark::State& state)
{
    Tcatfrm& w = millionWindow();
    TSilentPrompter& prompter = *silentPrompter();
    prompter.exportTo = QString::fromStdString((benchDir().path() / "exported.html").string());
    double longest = 0;
    double whole = 0;
    for (auto _ : state) {
        // A document already there would be asked about.
        QFile::remove(prompter.exportTo);
        const TUiSteps steps = measureUiSteps([&] { w.mbtnExport->trigger(); });
        if (prompter.exportRefused) state.SkipWithError("the export was refused");
        whole += steps.whole;
        state.SetIterationTime(steps.longest);
        longest = std::max(longest, steps.longest);
    }
    prompter.exportTo.clear();
    findResults()["ExportUiStep"] = {1e3 * longest, 0};
    findResults()["ExportWhole"] = {1e3 * whole / static_cast<double>(state.iterations()), 0};
    state.counters["longest_step_ms"] = 1e3 * longest;
    state.counters["whole_export_ms"] = 1e3 * whole / static_cast<double>(state.iterations());
}

// Closing the window on the million as the program does: the settings
// written, the threads stopped, the catalogue left to the end of the
// process. Beside it, in the same iteration, what taking the window apart
// entry by entry would have cost.
void BM_Exit(benchmark::State& state)
{
    double exitTime = 0;
    double destroyTime = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = newWindow();
        window->CurrentFileName =
            QString::fromStdString(bench::catalogueFile(1000000, true).string());
        window->LoadCatalogue();
        waitForLoad(*window);
        waitForIndex(*window);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const double begin = wallSeconds();
        window->close();
        window->stopWork();
        const double closed = wallSeconds();
        window.reset();
        const double destroyed = wallSeconds();
        state.SetIterationTime(closed - begin);
        exitTime += closed - begin;
        destroyTime += destroyed - closed;
    }
    const double n = static_cast<double>(state.iterations());
    findResults()["Exit"] = {1e3 * exitTime / n, 0};
    findResults()["DestroyWindowAfterExit"] = {1e3 * destroyTime / n, 0};
    state.counters["destroy_ms"] = 1e3 * destroyTime / n;
}

// The program itself, started on a catalogue with QNLV_SCREENSHOT on the
// offscreen platform: the time from its start to the line that says its
// first picture is saved, and from there to its end (the window closing on
// a catalogue still being read, and the process going).
struct TPictureResult {
    double pictureMs = 0;
    double exitMs = 0;
};
std::map<std::string, TPictureResult>& pictureResults()
{
    static std::map<std::string, TPictureResult> r;
    return r;
}

void BM_FirstPicture(benchmark::State& state, const char* which)
{
    const std::string catalogue = std::string(which) == "demo"
                                      ? std::string(QNLV_DEMO)
                                      : bench::catalogueFile(1000000, true).string();
    const std::string picture = (benchDir().path() / "picture.png").string();
    const std::string command = "QT_QPA_PLATFORM=offscreen QNLV_SCREENSHOT='" + picture +
                                "' XDG_CONFIG_HOME='" + benchDir().path().string() + "' '" +
                                QNLV_VIEWER + "' '" + catalogue + "' 2>/dev/null";
    double pictureTime = 0;
    double exitTime = 0;
    for (auto _ : state) {
        const double begin = wallSeconds();
        std::FILE* out = popen(command.c_str(), "r");
        if (!out) {
            state.SkipWithError("no viewer");
            return;
        }
        char line[512];
        const bool saved = std::fgets(line, sizeof line, out) != nullptr;
        const double pictured = wallSeconds();
        while (std::fgets(line, sizeof line, out)) {
        }
        const int status = pclose(out);
        const double ended = wallSeconds();
        if (!saved || status != 0) state.SkipWithError("no picture");
        state.SetIterationTime(pictured - begin);
        pictureTime += pictured - begin;
        exitTime += ended - pictured;
    }
    const double n = static_cast<double>(state.iterations());
    pictureResults()[which] = {1e3 * pictureTime / n, 1e3 * exitTime / n};
    state.counters["exit_ms"] = 1e3 * exitTime / n;
}

} // namespace

BENCHMARK_CAPTURE(BM_FirstPicture, demo, "demo")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstPicture, million, "million")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodingGuess, ascii, false)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodingGuess, cyrillic, true)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCatalogue)
    ->Arg(100000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCatalogue)
    ->Arg(1000000)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_FilterUiStep, word, "song 77")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Most rows shown: the answer and the reset are at their largest.
BENCHMARK_CAPTURE(BM_FilterUiStep, most, "-vl:cd2")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterUiStep, numeric, "tr:7 br:>=128")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnSort)
    ->Arg(TAudioListModel::colArtist)
    ->Arg(TAudioListModel::colTitle)
    ->Arg(TAudioListModel::colTime)
    ->Arg(TAudioListModel::colLength)
    ->Arg(TAudioListModel::colFileName)
    ->Arg(TAudioListModel::colVolume)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnSortWhileIndexing)
    ->Arg(TAudioListModel::colArtist)
    ->Arg(TAudioListModel::colTitle)
    ->Arg(TAudioListModel::colFileName)
    ->Arg(TAudioListModel::colVolume)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MountChange, marks, "")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The query runs again after each change and its rows are shown.
BENCHMARK_CAPTURE(BM_MountChange, query, "is:here")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUiStep)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportUiStep)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exit)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookAtSystemVolumes)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Memory freed by one open stays with the process for the next, on both
    // sides alike; otherwise whichever side happens to hold the top of the
    // heap pays for fresh pages and the other does not. The program itself
    // leaves the allocator as it is: QNLV_BENCH_PLAIN_MALLOC=1 measures so,
    // fresh pages and all.
    if (qEnvironmentVariableIsEmpty("QNLV_BENCH_PLAIN_MALLOC")) {
        mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    }
    QApplication app(argc, argv);
    SetDriveProvider(fakeDrives());
    // Both sides start from files in the page cache and an allocator that has
    // seen a catalogue before.
    for (int entries : {100000, 1000000}) {
        TMPEGAudioList list;
        TDatafileHeader h;
        list.ReadDatafile(bench::catalogueFile(entries, true), h);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    millionHolder().reset();
    for (const auto& [entries, r] : results())
        std::printf(
            "ratio WindowOpen/%d : ReadDatafile/%d = %.2fx (wall time, %.1f ms : %.1f ms)\n",
            entries, entries, r.windowMs / r.readMs, r.windowMs, r.readMs);
    if (const auto demo = pictureResults().find("demo"), million = pictureResults().find("million");
        demo != pictureResults().end() && million != pictureResults().end())
        std::printf("ratio FirstPicture/1000000 : FirstPicture/demo = %.2fx (wall time, %.1f ms : "
                    "%.1f ms; after the picture the program ends in %.1f ms : %.1f ms)\n",
                    million->second.pictureMs / demo->second.pictureMs, million->second.pictureMs,
                    demo->second.pictureMs, million->second.exitMs, demo->second.exitMs);
    for (const auto& [name, r] : guessResults())
        std::printf("ratio EncodingGuess/%s : ReadDatafile/1000000 = %.3fx (wall time, %.1f ms : "
                    "%.1f ms)\n",
                    name.c_str(), r.guessMs / r.readMs, r.guessMs, r.readMs);
    // The finding benchmarks against ReadDatafile of the same million.
    if (const auto read = results().find(1000000); read != results().end())
        for (const auto& [name, r] : findResults())
            std::printf("ratio %s : ReadDatafile/1000000 = %.3fx (%s, %.1f ms : %.1f ms)\n",
                        name.c_str(), r.longestStepMs / read->second.readMs,
                        name.starts_with("MountChangeUiCpu") ? "thread time : wall time"
                                                             : "wall time",
                        r.longestStepMs, read->second.readMs);
    return 0;
}
