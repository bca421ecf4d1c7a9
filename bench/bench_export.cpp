// qnlv-cli export on a catalogue of 1,000,000 entries, run as a child
// process like bench_cli's commands. Its baselines: expand with an item
// template of the built-in csv's fields, its lines going to a file as the
// document does, for the time; the table dump, which holds the same
// catalogue in memory, for the peak resident memory. Beside the wall time,
// cpu_s is the child's processor time, which holds up on a machine that
// other work keeps busy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "benchdata.h"
#include "ratio.h"

using namespace qnlv;

namespace {

constexpr int kEntries = 1000000;

// The built-in csv's item line.
const char kCsvFields[] = "%N,T%,%A,T%,%T,T%,%ALB,T%,%Y,T%,%TR,T%,%G,T%,%CMNT,T%,%D,T%,%L,T%,"
                          "%BR,T%,%SR,T%,%M,T%,%VL,T%,%FN,T%,%FP,T%,%FD,T%";

struct TChildRun {
    bool ok = false;
    double seconds = 0;
    double peakMegabytes = 0;
    double cpuSeconds = 0;
};

// Runs args with its standard output going to stdoutFile.
TChildRun runChild(const std::vector<std::string>& args, const std::string& stdoutFile)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    TChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return run;
    if (pid == 0) {
        const int out = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return run;
}

std::string big()
{
    return bench::catalogueFile(kEntries).string();
}

std::string out(const char* name)
{
    return (bench::benchDir() / name).string();
}

void runCommand(benchmark::State& state, const std::vector<std::string>& args,
                const std::string& stdoutFile = "/dev/null")
{
    double peak = 0, cpu = 0;
    int runs = 0;
    for (auto _ : state) {
        const TChildRun run = runChild(args, stdoutFile);
        if (!run.ok) {
            state.SkipWithError(("failed: " + args[1]).c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakMegabytes);
        cpu += run.cpuSeconds;
        ++runs;
    }
    state.counters["peak_rss_mb"] = peak;
    state.counters["cpu_s"] = runs > 0 ? cpu / runs : 0;
}

void BM_CliExpandCsvFields(benchmark::State& state)
{
    runCommand(state, {QNLV_CLI, "expand", big(), kCsvFields, "--locale", "C"},
               out("expand-out.csv"));
}

void BM_CliExportCsv(benchmark::State& state)
{
    runCommand(state, {QNLV_CLI, "export", big(), "-t", "csv", "-o", out("export-out.csv"),
                       "--locale", "C"});
}

// Grouped by disc: every entry's key is made and the entries reordered.
void BM_CliExportHtml(benchmark::State& state)
{
    runCommand(state, {QNLV_CLI, "export", big(), "-t", "html", "-o", out("export-out.html"),
                       "--locale", "C"});
}

void BM_CliDump(benchmark::State& state)
{
    runCommand(state, {QNLV_CLI, "dump", big()});
}

} // namespace

BENCHMARK(BM_CliExpandCsvFields)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_CliExportCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_CliExportHtml)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_CliDump)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv,
                                {{"BM_CliExportCsv", "BM_CliExpandCsvFields"},
                                 {"BM_CliExportCsv", "BM_CliDump"},
                                 {"BM_CliExportHtml", "BM_CliDump"}},
                                false,
                                {{"BM_CliExportCsv", "peak_rss_mb"},
                                 {"BM_CliExportCsv", "cpu_s"},
                                 {"BM_CliExportHtml", "peak_rss_mb"}});
}
