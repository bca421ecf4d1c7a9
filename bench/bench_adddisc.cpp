// Adding a folder of 2,000 small real MP3 files to a catalogue through the
// window's Add disc command (offscreen, from the click until the list holds
// them), beside `qnlv-cli scan` of the same folder as a child process, in
// the same run. Both are timed by the clock; the ratio line compares them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>

#include "benchdata.h"
#include "catalogue/datafile.h"
#include "dialogs/adddiscdialog.h"
#include "dialogs/prompter.h"
#include "ratio.h"
#include "window/cataloguewindow.h"

using namespace qnlv;
namespace fs = std::filesystem;

namespace {

// Both benchmarks rely on this count. BM_WindowAddDisc skips with an error unless the window's
// list holds exactly this many entries once the command returns.
constexpr int kFiles = 2000;

// The folder: the test data's MP3 files over and over, in folders of a hundred.
const fs::path& discFolder()
{
    // The static lambda copies the files once per process, on the first call. Later calls from
    // either benchmark and from the prompter get the same path back without copying again.
    static const fs::path folder = [] {
        const fs::path made = bench::benchDir().path() / "disc";
        std::vector<fs::path> samples;
        for (const auto& e : fs::directory_iterator(QNLV_TEST_DATA "/mp3"))
            if (e.path().extension() == ".mp3") samples.push_back(e.path());
        // Entry i goes into subfolder cd(i / 100) and reuses the samples in turn. With three
        // samples, i = 250 becomes "cd2/track 250.mp3", a copy of sample 250 % 3 = 1.
        for (int i = 0; i < kFiles; ++i) {
            const fs::path dir = made / ("cd" + std::to_string(i / 100));
            fs::create_directories(dir);
            fs::copy_file(samples[static_cast<std::size_t>(i) % samples.size()],
                          dir / ("track " + std::to_string(i) + ".mp3"));
        }
        return made;
    }();
    return folder;
}

// Removes the file left by an earlier iteration and writes a fresh empty catalogue. The whole run
// aborts if WriteEmptyDatafile returns anything non-empty, so each timed add starts from zero
// entries.
fs::path emptyCatalogue(const std::string& name)
{
    const fs::path file = bench::benchDir().path() / name;
    fs::remove(file);
    if (!WriteEmptyDatafile(file, test::kViewerAppId, hkCatalogue, kOwnerBlockSize,
                            makeOwnerBlock({}))
             .empty())
        std::abort();
    return file;
}

// Chooses the folder in the dialog and answers every message.
class TAddPrompter : public TPrompter {
public:
    // Every message box the command raises is answered with OK, so no prompt can hold up the
    // offscreen run.
    TMsgDlgBtn message(QWidget*, const QString&, TMsgDlgType, TMsgDlgButtons) override
    {
        return mbOK;
    }
    // Any dialog other than the add-disc one is rejected. The add-disc dialog gets the benchmark
    // folder and the label BENCHDISC, is accepted, and its result is returned as if the user had
    // clicked OK.
    int run(QDialog& dialog) override
    {
        auto* add = qobject_cast<TfrmAddDisc*>(&dialog);
        if (!add) return QDialog::Rejected;
        add->chooseFolder(QFile::decodeName(discFolder().c_str()));
        add->ebLabel->setText(QStringLiteral("BENCHDISC"));
        add->accept();
        return add->result();
    }
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_WindowAddDisc(benchmark::State& state)
{
    // Called before the loop so that copying the 2,000 files falls outside every timed span.
    discFolder();
    for (auto _ : state) {
        const fs::path file = emptyCatalogue("window.m3d");
        TViewerStart start;
        start.arguments = {QStringLiteral("qnlv"), QFile::decodeName(file.c_str())};
        // The bench folder, with a trailing slash, is both the program and the configuration
        // folder. Settings the window reads or writes therefore stay inside it.
        const QString folder = QFile::decodeName(bench::benchDir().path().c_str()) + '/';
        start.programFolder = folder;
        start.configFolder = folder;
        start.prompter = std::make_shared<TAddPrompter>();
        Tcatfrm window(std::move(start));
        window.show();
        window.activateWindow();
        const auto opening = std::chrono::steady_clock::now();
        // Pumps events until the window reports its first activation done, for at most ten
        // seconds. None of this wait is timed.
        while (!window.firstActivationDone() && seconds(opening) < 10)
            QCoreApplication::processEvents();
        const auto begin = std::chrono::steady_clock::now();
        // The add runs inside this call. The timed span is exactly this call, from the click until
        // it returns.
        window.mbtnAddDiscClick();
        state.SetIterationTime(seconds(begin));
        if (window.AudioList.Count() != kFiles) state.SkipWithError("not every file was added");
    }
}
// Manual time counts only what SetIterationTime reports, so making and showing the window are left
// out. The benchmark runs five fixed iterations.
BENCHMARK(BM_WindowAddDisc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CliScan(benchmark::State& state)
{
    discFolder();
    for (auto _ : state) {
        const fs::path out = bench::benchDir().path() / "cli.m3d";
        fs::remove(out);
        const std::string folder = discFolder().string(), target = out.string();
        const char* argv[] = {QNLV_CLI,       "scan",    folder.c_str(), "-o",
                              target.c_str(), "--label", "BENCHDISC",    nullptr};
        const auto begin = std::chrono::steady_clock::now();
        // Timing starts before fork, so the child's start-up is counted. In the child, exit code
        // 126 means the redirect to /dev/null failed and 127 means execv failed; either fails the
        // status check below.
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) ::_exit(126);
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.SetIterationTime(seconds(begin));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("scan failed");
    }
}
BENCHMARK(BM_CliScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used only when QT_QPA_PLATFORM is unset, so a real display can
    // still be chosen. QApplication is made before benchmark::Initialize so it removes its own Qt
    // options from argv first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Pairs the window add with the command-line scan of the same folder for the ratio line.
    bench::RatioReporter reporter(
        std::vector<std::pair<std::string, std::string>>{{"BM_WindowAddDisc", "BM_CliScan"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
