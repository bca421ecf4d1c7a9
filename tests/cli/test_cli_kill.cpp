#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/clirun.h"
#include "support/oldentries.h"
#include "support/tagfixtures.h"
#include "support/testfiles.h"

using namespace qnlv;
namespace fs = std::filesystem;

#ifdef __linux__
namespace {

// Runs the real qnlv-cli traced, stopping at every system call it enters,
// and kills it on entering call number killAt (counted from 1; 0: never).
// Returns the calls counted and, through each, whether it writes.
struct TTrace {
    std::vector<bool> writes; // one per call entered, in order
    bool killed = false;
    int exitCode = -1;
};

bool changesFiles(long nr)
{
    static const long kCalls[] = {
        SYS_write, SYS_pwrite64, SYS_writev, SYS_copy_file_range, SYS_ioctl,  SYS_fsync,
        SYS_fdatasync, SYS_linkat, SYS_renameat, SYS_renameat2, SYS_unlinkat, SYS_ftruncate,
#ifdef SYS_rename
        SYS_rename, SYS_link, SYS_unlink,
#endif
    };
    return std::find(std::begin(kCalls), std::end(kCalls), nr) != std::end(kCalls);
}

TTrace runTraced(const std::vector<std::string>& args, std::size_t killAt)
{
    TTrace trace;
    const pid_t child = fork();
    if (child < 0) return trace;
    if (child == 0) {
        // The leak checker stops the world through ptrace itself, which
        // cannot happen under a tracer.
        std::string asan = "detect_leaks=0";
        if (const char* old = std::getenv("ASAN_OPTIONS")) asan = std::string(old) + ":" + asan;
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        std::vector<char*> argv;
        static std::string program = QNLV_CLI;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ptrace(PTRACE_SETOPTIONS, child, nullptr,
           PTRACE_O_EXITKILL | PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC);
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) != 0) break;
        if (waitpid(child, &status, 0) != child) break;
        if (WIFEXITED(status)) {
            trace.exitCode = WEXITSTATUS(status);
            break;
        }
        if (WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status) || WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 ||
            info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        trace.writes.push_back(changesFiles(static_cast<long>(info.entry.nr)));
        if (trace.writes.size() == killAt) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            trace.killed = true;
            break;
        }
    }
    return trace;
}

// Where to kill: every call that changes a file, calls spread over the whole
// run between them, and each of the last calls. Only the main thread is
// traced, and its count of calls varies by a few from run to run with the
// other threads' timing: the last calls make sure some kills land after the
// file took its new content, wherever that falls in a run.
std::vector<std::size_t> killPoints(const std::vector<bool>& writes)
{
    std::vector<std::size_t> points;
    for (std::size_t i = 0; i < writes.size(); ++i)
        if (writes[i]) points.push_back(i + 1);
    for (std::size_t k = 1; k <= 20; ++k) points.push_back(writes.size() * k / 21);
    for (std::size_t k = 0; k < 12 && k < writes.size(); ++k)
        points.push_back(writes.size() - k);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

test::Bytes catalogueOfSize(int count, int first)
{
    std::vector<test::Bytes> entries;
    for (int n = first; n < first + count; ++n)
        entries.push_back(test::recordBytes(test::sampleRecord(n, "DISC" + std::to_string(n % 7))));
    return test::catalogueOf(258, entries);
}

// Runs args once whole, then again killed at each call that changes a file
// and between, with old put back at target each time. Each time the target
// is whole, old or new. The only thing ever left beside it is a finished
// copy named for the dead process, when the kill fell between naming that
// copy and renaming it over the target; the next write there removes it.
void expectWholeAfterEveryKill(const fs::path& target, const test::Bytes& old,
                               const std::vector<std::string>& args)
{
    const fs::path folder = target.parent_path();
    test::writeAll(target, old);
    const TTrace whole = runTraced(args, 0);
    ASSERT_EQ(whole.exitCode, 0);
    const test::Bytes fresh = test::readAll(target);
    ASSERT_NE(fresh, old);
    const std::vector<std::string> expected = namesIn(folder);

    const std::vector<std::size_t> points = killPoints(whole.writes);
    ASSERT_GT(points.size(), 20u);
    int sawOld = 0, sawNew = 0;
    for (const std::size_t at : points) {
        SCOPED_TRACE("killed at call " + std::to_string(at) + " of " +
                     std::to_string(whole.writes.size()));
        test::writeAll(target, old);
        const TTrace t = runTraced(args, at);
        if (!t.killed) continue; // a run may make a call or two fewer
        const test::Bytes now = test::readAll(target);
        if (now == old)
            ++sawOld;
        else if (now == fresh)
            ++sawNew;
        else
            ADD_FAILURE() << "the target is neither the old nor the new catalogue (" << now.size()
                          << " bytes)";
        std::vector<std::string> names = namesIn(folder);
        std::erase_if(names, [](const std::string& n) {
            return n.starts_with(".qnlv-") && n.ends_with(".tmp");
        });
        EXPECT_EQ(names, expected);
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    // Whatever a kill left is gone after the next write.
    test::writeAll(target, old);
    ASSERT_EQ(runTraced(args, 0).exitCode, 0);
    EXPECT_EQ(namesIn(folder), expected);
    EXPECT_EQ(test::readAll(target), fresh);
}

} // namespace

// A catalogue of thousands of entries replaced or appended to.
TEST(CliKill, ReplaceAndAppendLeaveTheTargetWhole)
{
    const test::Bytes old = catalogueOfSize(4000, 0);
    const test::Bytes input = catalogueOfSize(3000, 10000);
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "replace");
        test::TempDir dir;
        const fs::path in = dir / "in.m3d";
        const fs::path target = dir / "target.m3d";
        test::writeAll(in, input);
        std::vector<std::string> args = {"convert", in.string(), target.string()};
        if (append) args.insert(args.begin() + 1, "--append");
        expectWholeAfterEveryKill(target, old, args);
    }
}

// A disc among thousands of entries brought up to date after one of its
// files changed, one went and one came; the disc lies in the catalogue's
// own folder, which holds nothing else afterwards either.
TEST(CliKill, UpdateLeavesTheCatalogueWhole)
{
    test::TempDir dir;
    const fs::path disc = dir / "disc";
    fs::create_directories(disc);
    const test::Bytes audio = test::mp3Fixture("mpeg1-l3-stereo.mp3");
    test::writeAll(disc / "a.mp3", audio);
    test::writeAll(disc / "b.mp3", test::mp3Fixture("mpeg2-l3-mono.mp3"));
    const fs::path scanned = dir / "scanned.m3d";
    const test::CliRun scan =
        test::runCli({"scan", disc.string(), "-o", scanned.string(), "--label", "UPDATE"});
    ASSERT_EQ(scan.code, 0) << scan.err;
    const test::Bytes discCatalogue = test::readAll(scanned);
    fs::remove(scanned);

    // The disc's two entries between two thousand of other discs each.
    const test::Bytes others = catalogueOfSize(4000, 0);
    const std::size_t header = others.size() - 4000 * kRecordSize;
    const auto middle = static_cast<std::ptrdiff_t>(header + 2000 * kRecordSize);
    test::Bytes old(others.begin(), others.begin() + middle);
    old.insert(old.end(), discCatalogue.end() - 2 * static_cast<std::ptrdiff_t>(kRecordSize),
               discCatalogue.end());
    old.insert(old.end(), others.begin() + middle, others.end());

    test::writeAll(disc / "a.mp3", test::concat({audio, test::id3v1Tag({"Changed"})}));
    fs::remove(disc / "b.mp3");
    test::writeAll(disc / "c.mp3", test::mp3Fixture("mpeg25-l3-mono.mp3"));
    expectWholeAfterEveryKill(dir / "target.m3d", old,
                              {"update", (dir / "target.m3d").string(), disc.string(), "--label",
                               "UPDATE", "--jobs", "1"});
}

#else
TEST(CliKill, ReplaceAndAppendLeaveTheTargetWhole)
{
    GTEST_SKIP() << "tracing a process is written for Linux";
}
TEST(CliKill, UpdateLeavesTheCatalogueWhole)
{
    GTEST_SKIP() << "tracing a process is written for Linux";
}
#endif
