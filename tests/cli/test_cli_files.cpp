/*
 * Drives the qnlv-cli "kind" and "locate" commands through test::runCli and checks each run's exit
 * code, standard output and standard error. Its inputs are built in temporary folders: small and
 * sparse files with frame headers at chosen offsets, and catalogues written with TMPEGAudioList.
 * The CliLocate fixture pairs one catalogue with fake drives, so an entry's volume label leads to
 * a folder under the temporary directory. The last test forks a child that lowers its own
 * address-space limit before running the commands, so the limit stays out of the test process. The
 * child passes its results back through a report file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "audio/filekind.h"
#include "catalogue/audiolist.h"
#include "cli.h"
#include "support/clirun.h"
#include "support/fakedrives.h"
#include "support/memlimit.h"
#include "support/sparsefiles.h"
#include "support/testfiles.h"

using namespace qnlv;
namespace fs = std::filesystem;

// Every case exits 0, even an unreadable or damaged file, whose -1 goes to standard output and not
// to standard error.
TEST(CliKind, PrintsCodeAndNameAndExitsZero)
{
    test::TempDir dir;
    // Both files hold the same bytes and differ only in name, yet only LIST.M3U counts as a
    // playlist, so the name and not the content alone decides.
    test::writeText(dir / "LIST.M3U", "#EXTM3U\r\n");
    test::writeText(dir / "LIST.TXT", "#EXTM3U\r\n");
    // late.bin is 6000 zero bytes with the same four-byte header at 5000 and at 5417, 417 bytes
    // apart; that is the frame length cut.bin relies on (100 + 417 = 517), so the scan finds the
    // next header it reads for.
    test::Bytes late(6000);
    for (std::size_t at : {std::size_t{5000}, std::size_t{5417}}) {
        late[at] = 0xFF, late[at + 1] = 0xFB, late[at + 2] = 0x90, late[at + 3] = 0x64;
    }
    test::writeAll(dir / "late.bin", late);
    // A lone header whose frame ends at the end of the file: the scan reads
    // past it for the next header, so the file is cut short.
    test::Bytes cut(517);
    cut[100] = 0xFF, cut[101] = 0xFB, cut[102] = 0x90, cut[103] = 0x64;
    test::writeAll(dir / "cut.bin", cut);
    // The last 1000 bytes of late.bin, holding both headers at offsets 0 and 417.
    const test::Bytes pair(late.begin() + 5000, late.end());
    // The file is 6 MiB with only that pair written, at 5 MiB, so the headers lie inside the file
    // but past a 4 MiB scan.
    ASSERT_TRUE(test::makeSparseFile(dir / "beyond.bin", 6u << 20, {{5u << 20, pair}}));
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // The option may come before or after the file, and its value may be the next word or follow
    // "=". With 1000 the header at 5000 is outside the scan, while 0 lifts the limit.
    const Case cases[] = {
        {{"kind", QNLV_TEST_DATA "/mp3/mpeg1-l3-stereo.mp3"}, "3 mpeg\n"},
        {{"kind", QNLV_SOURCE_DIR "/examples/demo.m3d"}, "2 datafile\n"},
        {{"kind", (dir / "LIST.M3U").string()}, "1 playlist\n"},
        {{"kind", (dir / "LIST.TXT").string()}, "0 other\n"},
        {{"kind", (dir / "missing.mp3").string()}, "-1 unreadable\n"},
        {{"kind", (dir / "late.bin").string()}, "3 mpeg\n"},
        {{"kind", (dir / "late.bin").string(), "--scan-limit", "1000"}, "0 other\n"},
        {{"kind", "--scan-limit=0", (dir / "late.bin").string()}, "3 mpeg\n"},
        {{"kind", (dir / "cut.bin").string()}, "-1 damaged or cut short\n"},
        // Frames beyond the first 4 MiB are looked for only when asked.
        {{"kind", (dir / "beyond.bin").string()}, "0 other\n"},
        {{"kind", (dir / "beyond.bin").string(), "--scan-limit", "0"}, "3 mpeg\n"},
    };
    for (const auto& c : cases) {
        // When --scan-limit is given, the trace shows its value instead of the file.
        SCOPED_TRACE(c.args.back());
        const test::CliRun r = test::runCli(c.args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(CliKind, SparseFileIsNotReadThrough)
{
    test::TempDir dir;
    // The 3 GiB file is made with no data passed, and the std::uint64_t keeps the shift from
    // overflowing int.
    ASSERT_TRUE(test::makeSparseFile(dir / "x.mp3", std::uint64_t{3} << 30));
    // 4194304 is 4 MiB written out; 0 lifts the limit, and even then the holes must not be read.
    for (const auto& limit : {"4194304", "0"}) {
        SCOPED_TRACE(limit);
        const test::TReadMeter meter;
        // GTEST_SKIP here skips the whole test, not just this pass.
        if (!meter.available()) GTEST_SKIP() << "the system does not count reads";
        const test::CliRun r =
            test::runCli({"kind", (dir / "x.mp3").string(), "--scan-limit", limit});
        EXPECT_EQ(r.out, "0 other\n");
        // Fewer than 16 MiB read for a 3 GiB file shows the scan did not read through the holes.
        EXPECT_LT(meter.done().Bytes, 16u << 20);
    }
}

TEST(CliKind, UsageErrors)
{
    // Each case must exit 2 with nothing on standard output: no file, two files, a limit that is
    // not a number, one too large to accept, a missing value and an unknown option.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"kind"},
                                               {"kind", "a", "b"},
                                               {"kind", "a", "--scan-limit", "many"},
                                               {"kind", "a", "--scan-limit", "99999999999"},
                                               {"kind", "a", "--scan-limit"},
                                               {"kind", "a", "--fast"}}) {
        SCOPED_TRACE(args.back());
        const test::CliRun r = test::runCli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Usage: qnlv-cli kind FILE"), std::string::npos) << r.err;
    }
}

// The catalogue sits in Cat, so the relative entry Sub\c.mp3 resolves to Cat/Sub/c.mp3. The fake
// CD-ROM at F carries MUSIC01, so entries with that label are looked for under F whatever drive
// letter they name, and no drive holds MUSIC02.
class CliLocate : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "F/Music");
        fs::create_directories(dir / "Cat/Sub");
        test::writeText(dir / "F/Music/a.mp3", "a");
        test::writeText(dir / "Cat/Sub/c.mp3", "c");
        TMPEGAudioList list;
        add(list, "D:\\Music\\a.mp3", "MUSIC01", true);
        add(list, "D:\\Music\\b.mp3", "MUSIC02", true);
        add(list, "Sub\\c.mp3", "", false);
        // This is the first entry's path in other letter case, and it is still found at
        // F/Music/a.mp3, so the lookup ignores case.
        add(list, "D:\\MUSIC\\A.MP3", "MUSIC01", false);
        // \xE9 is a single byte, which locate prints as the two UTF-8 bytes of the same letter.
        add(list, "E:\\Caf\xE9.mp3", "MUSIC02", false);
        ASSERT_EQ(
            list.WriteDatafile(catalogue, false, false, false, false, test::kViewerAppId, 0, 0, {}),
            0);
    }

    // The record starts from sampleRecord so its other fields are filled; only the name, label and
    // checked flag are set here.
    static void add(TMPEGAudioList& list, const std::string& path, const std::string& label,
                    bool checked)
    {
        TMPEGAudioRecord r = test::sampleRecord(1, label);
        r.FileName.assignZeroFilled(path);
        r.VolumeLabel.assignZeroFilled(label);
        r.Selection = checked ? 1 : 0;
        list.Add(r);
    }

    // dir must be declared before catalogue and drives, whose initialisers use it.
    test::TempDir dir;
    fs::path catalogue = dir / "Cat/list.m3d";
    // No entry carries SYSTEM, so that drive shows up nowhere in the report.
    test::TScopedFakeDrives drives{
        {{dir / "C", dtFixed, "SYSTEM"}, {dir / "F", dtCDROM, "MUSIC01"}}};
};

TEST_F(CliLocate, ListsEveryEntryThenCountsPerLabel)
{
    const test::CliRun r = test::runCli({"locate", catalogue.string()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    const std::string f = (dir / "F").string();
    // MUSIC01 has a.mp3 and A.MP3 present, MUSIC02 has both of its files missing and so asks for
    // its disc, and the unlabelled c.mp3 is present: 5 files, 3 present, 2 missing.
    EXPECT_EQ(r.out, "present  D:\\Music\\a.mp3 -> " + f +
                         "/Music/a.mp3\n"
                         "missing  D:\\Music\\b.mp3\n"
                         "present  Sub\\c.mp3 -> " +
                         (dir / "Cat/Sub/c.mp3").string() +
                         "\n"
                         "present  D:\\MUSIC\\A.MP3 -> " +
                         f +
                         "/Music/a.mp3\n"
                         "missing  E:\\Caf\xC3\xA9.mp3\n"
                         "\n"
                         "Volume      Present  Missing\n"
                         "MUSIC01           2        0\n"
                         "MUSIC02           0        2  insert this disc\n"
                         "(no label)        1        0\n"
                         "5 files: 3 present, 2 missing\n");
}

TEST_F(CliLocate, CheckedOnlyAndMissingOnly)
{
    const test::CliRun r =
        test::runCli({"locate", "--checked-only", "--missing", catalogue.string()});
    EXPECT_EQ(r.code, 0);
    // --checked-only keeps the first two entries. --missing drops present files from the listing
    // but not from the table, where MUSIC01 still counts one present.
    EXPECT_EQ(r.out, "missing  D:\\Music\\b.mp3\n"
                     "\n"
                     "Volume      Present  Missing\n"
                     "MUSIC01           1        0\n"
                     "MUSIC02           0        1  insert this disc\n"
                     "2 files: 1 present, 1 missing\n");
}

// A path that can name no file is said to be so, in the terminal's safe
// form, and counted apart from the files a disc would bring.
TEST_F(CliLocate, PathsThatNameNoFileAreListedAsInvalid)
{
    // The catalogue written in SetUp is replaced by these three entries.
    test::writeText(dir / "secret.txt", "secret");
    TMPEGAudioList list;
    // This is a real file's path cut by a NUL. It must be reported invalid, with the NUL shown as
    // \x00, and secret.txt must not be taken for the entry.
    add(list, (dir / "secret.txt").string() + std::string(1, '\0') + "\\Music\\Song.mp3", "MUSIC01",
        false);
    add(list, "..\\..\\..\\..\\etc\\passwd", "", false);
    // /dev/zero exists on the system, yet it is expected to be listed as missing.
    add(list, "/dev/zero", "", false);
    ASSERT_EQ(
        list.WriteDatafile(catalogue, false, false, false, false, test::kViewerAppId, 0, 0, {}), 0);
    const test::CliRun r = test::runCli({"locate", "--missing", catalogue.string()});
    EXPECT_EQ(r.code, 0);
    // Invalid entries count in the total but not in the volume table, so MUSIC01 gets no row and
    // the unlabelled missing entry asks for its disc.
    EXPECT_EQ(r.out, "invalid  " + (dir / "secret.txt").string() +
                         "\\x00\\Music\\Song.mp3: its path holds a control character\n"
                         "invalid  ..\\..\\..\\..\\etc\\passwd: its path leads out of the "
                         "catalogue's folder\n"
                         "missing  /dev/zero\n"
                         "\n"
                         "Volume      Present  Missing\n"
                         "(no label)        0        1  insert this disc\n"
                         "3 files: 0 present, 1 missing, 2 invalid\n");
}

TEST_F(CliLocate, RelativeCatalogueNameAndErrors)
{
    const fs::path before = fs::current_path();
    fs::current_path(dir / "Cat");
    const test::CliRun relative = test::runCli({"locate", "list.m3d"});
    // The directory is restored right after the run and before any expectation, so what follows
    // sees the original one.
    fs::current_path(before);
    EXPECT_NE(relative.out.find("present  Sub\\c.mp3 -> " + (dir / "Cat/Sub/c.mp3").string()),
              std::string::npos)
        << relative.out;

    // A missing catalogue and a file that is not a catalogue exit 1, while wrong arguments exit 2.
    const test::CliRun missing = test::runCli({"locate", (dir / "none.m3d").string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;
    test::writeText(dir / "text.m3d", "not a catalogue at all");
    EXPECT_EQ(test::runCli({"locate", (dir / "text.m3d").string()}).code, 1);
    EXPECT_EQ(test::runCli({"locate"}).code, 2);
    EXPECT_EQ(test::runCli({"locate", "a", "b"}).code, 2);
    EXPECT_EQ(test::runCli({"locate", "a", "--all"}).code, 2);
}

// Every command that reads a whole catalogue asks first whether it fits: a
// child process gets an address-space limit a little above what it uses now,
// and a catalogue whose header promises far more entries is refused before
// anything is allocated for them. A command that streams the entries needs
// no such room and reads them all under the same limit.
TEST(CliLargeCatalogue, RefusedWithTheSentenceUnderAnAddressSpaceLimit)
{
    test::TempDir tmp;
    const fs::path file = tmp / "big.m3d";
    test::writeAll(file, test::datafileHeader(258, test::kViewerAppId, 0, {}));
    constexpr std::uint64_t kEntries = 4'000'000; // about 2.1 GB of items
    // resize_file adds 4,000,000 records' worth of zero bytes after the header without writing
    // them one by one.
    fs::resize_file(file, fs::file_size(file) + kEntries * kRecordSize);
    const fs::path report = tmp / "report";
    const std::vector<std::vector<std::string>> commands = {
        {"locate", file.string()},
        {"convert", file.string(), (tmp / "out.m3d").string()},
        {"playlist", file.string(), (tmp / "out.m3u").string()},
        {"find", file.string(), "--sort", "%A%", "--count", ""},
        {"find", file.string(), "", "--count"},
    };

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // If the limit cannot be set the child exits 2, which fails the status check below instead
        // of skipping the test.
        if (!test::limitAddressSpaceAboveUse(512u << 20)) _exit(2);
        std::ofstream out(report);
        for (const auto& args : commands) {
            const test::CliRun r = test::runCli(args);
            // Each record is name, exit code, bytes printed and standard error, whose closing
            // newline ends the record; the last command's empty error ends at end of file.
            out << args[0] << '\t' << r.code << '\t' << r.out.size() << '\t' << r.err;
        }
        // _exit runs no destructors, so the stream is closed first to flush the report, and the
        // child never returns into the test harness.
        out.close();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    std::ifstream in(report);
    const std::string expected = "qnlv-cli: The catalogue " + file.string() +
                                 " holds 4000000 entries and needs about 2.1 GB of memory; only ";
    for (const auto& args : commands) {
        std::string name, code, printed, err;
        std::getline(in, name, '\t');
        std::getline(in, code, '\t');
        std::getline(in, printed, '\t');
        std::getline(in, err);
        SCOPED_TRACE(name + " " + args.back());
        EXPECT_EQ(name, args[0]);
        // The last command counts without sorting, so it streams the entries under the same limit
        // and succeeds.
        if (&args == &commands.back()) {
            EXPECT_EQ(code, "0") << err;
            EXPECT_EQ(printed, "8"); // "4000000\n"
            continue;
        }
        EXPECT_EQ(code, "1");
        EXPECT_EQ(printed, "0");
        // rfind at 0 checks that the sentence is a prefix; the amount available varies, so only
        // its ending is looked for.
        EXPECT_EQ(err.rfind(expected, 0), 0u) << err;
        EXPECT_NE(err.find(" GB are available."), std::string::npos) << err;
    }
    // The refused convert and playlist commands must not have created their output files.
    EXPECT_FALSE(fs::exists(tmp / "out.m3d"));
    EXPECT_FALSE(fs::exists(tmp / "out.m3u"));
}
