// Whole qnlv-cli commands on a catalogue of 1,000,000 entries (492 MB), each
// run as a child process beside the system tool that does the least the
// command must do: cat for reading it, dd with a sync for a durable copy,
// and the table dump for the JSON dump. The commands that turn entries into
// text, and find, stand beside the count of an empty find, which reads and
// visits every entry and prints nothing else. Time is the child's wall time
// from start to exit; peak_rss_mb is its peak resident memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

struct TChildRun {
    bool ok = false;
    double seconds = 0;
    double peakMegabytes = 0;
};

// Runs args (looked up in PATH when not a path) with its output thrown away.
// A forked child starts its peak from what this process holds now, not from
// this process's own peak as a child spawned on its memory would.
TChildRun runChild(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    TChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return run;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0; // KB on Linux
    return run;
}

void runCommand(benchmark::State& state, const std::vector<std::string>& args)
{
    double peak = 0;
    for (auto _ : state) {
        const TChildRun run = runChild(args);
        if (!run.ok) {
            state.SkipWithError(("failed: " + args[0] + " " + args[1]).c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakMegabytes);
    }
    state.counters["peak_rss_mb"] = peak;
}

// QNLV_CLI in the environment runs another build of the program, such as
// the one before a change, through the same benchmarks.
std::string cli()
{
    const char* other = std::getenv("QNLV_CLI");
    return other && *other ? other : QNLV_CLI;
}

std::string big()
{
    return bench::catalogueFile(kEntries).string();
}

std::string out(const char* name)
{
    return (bench::benchDir() / name).string();
}

void BM_Cat(benchmark::State& state)
{
    runCommand(state, {"cat", big()});
}

void BM_CliExpand(benchmark::State& state)
{
    runCommand(state, {cli(), "expand", big(), "x"});
}

void BM_CliDump(benchmark::State& state)
{
    runCommand(state, {cli(), "dump", big()});
}

void BM_CliDumpJson(benchmark::State& state)
{
    runCommand(state, {cli(), "dump", big(), "--json"});
}

void BM_CliFindAllCount(benchmark::State& state)
{
    runCommand(state, {cli(), "find", big(), "", "--count"});
}

void BM_CliExpandSeven(benchmark::State& state)
{
    runCommand(state, {cli(), "expand", big(), "%A%,%T%,%AL%,%Y%,%D%,%FN%,%VL%"});
}

void BM_CliExportCsv(benchmark::State& state)
{
    runCommand(state, {cli(), "export", big(), "-t", "csv", "-o", out("export-out.csv")});
}

void BM_CliExportHtml(benchmark::State& state)
{
    runCommand(state, {cli(), "export", big(), "-t", "html", "-o", out("export-out.html")});
}

// Every entry selected, so every line is printed.
void BM_CliFindTemplate(benchmark::State& state)
{
    runCommand(state, {cli(), "find", big(), "title", "--template", "%A% - %T% [%VL%]"});
}

void BM_CliFindTwoWords(benchmark::State& state)
{
    runCommand(state, {cli(), "find", big(), "artist 7", "--count"});
}

void BM_CliFindTwoNumbers(benchmark::State& state)
{
    runCommand(state, {cli(), "find", big(), "year:1990..2000 br:>=128", "--count"});
}

void BM_DdFsync(benchmark::State& state)
{
    runCommand(state, {"dd", "if=" + big(), "of=" + out("dd-out.m3d"), "bs=1M", "conv=fsync",
                       "status=none"});
}

void BM_CliConvert(benchmark::State& state)
{
    runCommand(state, {cli(), "convert", big(), out("convert-out.m3d")});
}

} // namespace

BENCHMARK(BM_Cat)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CliExpand)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CliDump)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_CliDumpJson)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_CliFindAllCount)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_CliExpandSeven)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_CliExportCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_CliExportHtml)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_CliFindTemplate)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_CliFindTwoWords)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_CliFindTwoNumbers)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_DdFsync)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_CliConvert)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv,
                                {{"BM_CliExpand", "BM_Cat"},
                                 {"BM_CliDumpJson", "BM_CliDump"},
                                 {"BM_CliConvert", "BM_DdFsync"},
                                 {"BM_CliDump", "BM_CliFindAllCount"},
                                 {"BM_CliDumpJson", "BM_CliFindAllCount"},
                                 {"BM_CliExpandSeven", "BM_CliFindAllCount"},
                                 {"BM_CliExportCsv", "BM_CliFindAllCount"},
                                 {"BM_CliExportHtml", "BM_CliFindAllCount"},
                                 {"BM_CliFindTemplate", "BM_CliFindAllCount"},
                                 {"BM_CliFindTwoWords", "BM_CliFindAllCount"},
                                 {"BM_CliFindTwoNumbers", "BM_CliFindAllCount"}},
                                false,
                                {{"BM_CliDumpJson", "peak_rss_mb"},
                                 {"BM_CliFindTwoWords", "peak_rss_mb"},
                                 {"BM_CliFindTwoNumbers", "peak_rss_mb"}});
}
