#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "cli.h"
#include "support/clirun.h"
#include "support/fakedrives.h"
#include "support/largestwrite.h"
#include "support/oldentries.h"
#include "support/testfiles.h"

using namespace qnlv;
using test::CliRun;
using test::runCli;

namespace {

// Four entries listed CD2, CD1, CD2, CD1; the third has no tag artist, the
// fourth a title with an accent and an escape character, the second is checked.
class CliFind : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string file = (dir / "four.m3d").string();

    void SetUp() override
    {
        std::vector<test::Bytes> entries;
        for (int n = 0; n < 4; ++n) {
            TMPEGAudioRecord r = test::sampleRecord(n, n % 2 ? "CD1" : "CD2");
            if (n == 1) r.Selection = 1;
            if (n == 2) r.Artist.assign("");
            if (n == 3) r.Title.assign("Caf\xE9\x1B");
            entries.push_back(test::recordBytes(r));
        }
        test::writeAll(file, test::catalogueOf(258, entries));
    }
};

} // namespace

TEST_F(CliFind, PrintsPositionAndTemplateOfEachMatch)
{
    CliRun r = runCli({"find", file, "cd1"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Control characters reach the terminal escaped, accents as UTF-8.
    EXPECT_EQ(r.out, "2\tArtist 1 - Title 1\n4\tArtist 3 - Caf\xC3\xA9\\x1B\n");
    EXPECT_EQ(r.err, "");

    r = runCli({"find", file, "CAFE | unknown", "--template", "%VL,T%/%TR%"});
    EXPECT_EQ(r.out, "3\tCD2/  2\n4\tCD1/  3\n");
    r = runCli({"find", file, "is:checked", "--count"});
    EXPECT_EQ(r.out, "1\n");
    r = runCli({"find", file, "nothing-like-this"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
}

TEST_F(CliFind, SortKeepsCatalogueOrderAmongEqualKeysAndPositionsFromTheFile)
{
    CliRun r = runCli({"find", file, "", "--template", "%TR,T%", "--sort", "%VL%"});
    EXPECT_EQ(r.out, "2\t1\n4\t3\n1\t0\n3\t2\n");
    r = runCli({"find", file, "", "--template", "%TR,T%", "--sort", "%VL%", "--descending"});
    EXPECT_EQ(r.out, "1\t0\n3\t2\n2\t1\n4\t3\n");
}

TEST_F(CliFind, ExitCodes)
{
    CliRun r = runCli({"find", file, "artst:x"});
    EXPECT_EQ(r.code, cli::kExitUsage);
    EXPECT_EQ(r.err, "qnlv-cli: unknown field 'artst' at 1\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(runCli({"find", file}).code, cli::kExitUsage);
    EXPECT_EQ(runCli({"find", file, "x", "--descending"}).code, cli::kExitUsage);
    EXPECT_EQ(runCli({"find", file, "x", "--locale", "xx_NOWHERE"}).code, cli::kExitUsage);
    EXPECT_EQ(runCli({"find", (dir / "missing.m3d").string(), "x"}).code, cli::kExitError);
}

TEST_F(CliFind, QueryOptionSelectsEntriesOfTheOtherCommands)
{
    CliRun r = runCli({"expand", file, "%TR%", "--query", "vl:cd1 | unknown", "--locale", "C"});
    EXPECT_EQ(r.out, "  1\n  2\n  3\n");

    const std::string out = (dir / "out.m3d").string();
    r = runCli({"convert", file, out, "--query", "vl:cd1", "--checked-only"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1 entry written to " + out + "\n");
    EXPECT_EQ(runCli({"find", out, ""}).out, "1\tArtist 1 - Title 1\n");

    const std::string m3u = (dir / "out.m3u").string();
    r = runCli({"playlist", file, m3u, "--query", "-tr:1..2"});
    EXPECT_EQ(r.out, "2 entries written to " + m3u + "\n");
    const test::Bytes written = test::readAll(m3u);
    EXPECT_EQ(std::string(written.begin(), written.end()),
              "D:\\Music\\Song 0.mp3\r\nD:\\Music\\Song 3.mp3\r\n");

    r = runCli({"locate", file, "--query", "tr:..1"});
    EXPECT_NE(r.out.find("Song 0.mp3"), std::string::npos);
    EXPECT_NE(r.out.find("Song 1.mp3"), std::string::npos);
    EXPECT_EQ(r.out.find("Song 2.mp3"), std::string::npos);

    // An invalid query stops every command before it reads or writes.
    const std::string never = (dir / "never").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"expand", file, "%T%", "--query", "y:abc"},
          {"convert", file, never, "--query", "y:abc"},
          {"playlist", file, never, "--query", "y:abc"},
          {"locate", file, "--query", "y:abc"}}) {
        SCOPED_TRACE(args[0]);
        r = runCli(args);
        EXPECT_EQ(r.code, cli::kExitUsage);
        EXPECT_EQ(r.err, "qnlv-cli: malformed number 'abc' at 3\n");
        EXPECT_FALSE(std::filesystem::exists(never));
    }
}

// is:here asks the volumes mounted as the command runs, once per command and
// only when the query asks it.
TEST(CliFindHere, DiscsInADriveAndFilesBesideTheCatalogue)
{
    test::TempDir dir;
    const std::string file = (dir / "here.m3d").string();
    std::vector<test::Bytes> entries;
    const std::pair<const char*, const char*> stored[] = {
        {"D:\\Music\\Song 0.mp3", "CD1"},
        {"D:\\Music\\Song 1.mp3", "CD2"},
        {"Song 2.mp3", ""},
        {"Song 3.mp3", ""}, // no label: by the file
    };
    for (int n = 0; n < 4; ++n) {
        TMPEGAudioRecord r = test::sampleRecord(n, stored[n].second);
        r.FileName.assign(stored[n].first);
        entries.push_back(test::recordBytes(r));
    }
    test::writeAll(file, test::catalogueOf(258, entries));
    test::writeText(dir / "Song 2.mp3", "x");
    std::filesystem::create_directories(dir / "cd" / "Music");
    test::writeText(dir / "cd" / "Music" / "Song 1.mp3", "x");
    test::TScopedFakeDrives drives({{dir / "cd", dtCDROM, "CD2"}});

    drives.fake().rootsListed = 0;
    CliRun r = runCli({"find", file, "is:here", "--template", "%TR,T%"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "2\t1\n3\t2\n");
    EXPECT_EQ(drives.fake().rootsListed, 1);
    EXPECT_EQ(runCli({"find", file, "song -is:here", "--count"}).out, "2\n");
    drives.fake().rootsListed = 0;
    EXPECT_EQ(runCli({"find", file, "song", "--count"}).out, "4\n");
    EXPECT_EQ(drives.fake().rootsListed, 0); // no look that the query does not need

    // The other commands' --query, and one look serving locate's query and its own.
    r = runCli({"expand", file, "%TR,T%", "--query", "is:here"});
    EXPECT_EQ(r.out, "1\n2\n");
    drives.fake().rootsListed = 0;
    r = runCli({"locate", file, "--query", "is:here"});
    EXPECT_NE(r.out.find("2 files: 2 present, 0 missing"), std::string::npos) << r.out;
    EXPECT_EQ(drives.fake().rootsListed, 1);
    const std::string out = (dir / "out.m3d").string();
    r = runCli({"convert", file, out, "--query", "-is:here"});
    EXPECT_EQ(r.out, "2 entries written to " + out + "\n");
    drives.fake().rootsListed = 0;
    const std::string m3u8 = (dir / "here.m3u8").string();
    r = runCli({"playlist", file, m3u8, "--here", "--query", "is:here"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(drives.fake().rootsListed, 1);

    // Mounted under another label, the disc is another one.
    drives.fake().drives[0].label = "cd2";
    EXPECT_EQ(runCli({"find", file, "is:here", "--count"}).out, "1\n");
}

// A template of many of the widest fields: every line (13 MB) goes out in
// pieces no larger than a chunk's text, not whole.
TEST_F(CliFind, WideTemplatesGoOutPieceByPiece)
{
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += "%T,L,65535%";
    test::LargestWrite sink;
    std::ostream out(&sink);
    std::ostringstream err;
    EXPECT_EQ(cli::runCli({"find", file, "cd2", "--template", wide}, out, err), 0) << err.str();
    EXPECT_EQ(sink.total, 2 * (2 + 200 * 65535 + 1));
    EXPECT_LE(sink.largest, TTextChunk::kMost);
}

TEST_F(CliFind, AQueryStartingWithADashIsTheQuery)
{
    // Entries 1 and 3 are on CD2.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"find", file, "-cd1", "--count"},
          std::vector<std::string>{"find", file, "--count", "--", "-cd1"}}) {
        const CliRun r = runCli(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "2\n");
    }
    // A word with two dashes is still taken for an option that was mistyped.
    const CliRun r = runCli({"find", file, "--cuont", "cd1"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("unknown option --cuont"), std::string::npos) << r.err;
}

// Entries of every version are tested and expanded as they are read; the
// lines are those of the path that loads the whole list first, which a sort
// by a constant key takes while keeping the file's order.
TEST(CliFindWhileReading, SameLinesAsFromTheWholeList)
{
    test::TempDir dir;
    test::OldEntry o;
    o.title = "Gold River";
    o.fileName = "C:\\A\\Band - Gold River.mp3";
    o.label = "DISC";
    std::vector<test::Bytes> current;
    for (int n = 0; n < 3; ++n) current.push_back(test::recordBytes(test::sampleRecord(n)));
    TMPEGAudioRecord gold = test::sampleRecord(7, "DISC");
    gold.Title.assign("Gold River\x1B");
    gold.Artist.assign("");
    current.push_back(test::recordBytes(gold));
    const struct {
        int version;
        std::vector<test::Bytes> entries;
    } catalogues[] = {
        {258, current},
        {257, {test::entry257(o), test::entry257(o)}},
        {256, {test::entry256(o)}},
        {258, {}},
    };
    for (const auto& c : catalogues) {
        SCOPED_TRACE(c.version);
        const std::string file = (dir / ("v" + std::to_string(c.version) + "-" +
                                         std::to_string(c.entries.size()) + ".m3d"))
                                     .string();
        test::writeAll(file, test::catalogueOf(c.version, c.entries));
        for (const char* query : {"", "gold river", "vl:disc -is:checked", "d:1.. year:..2050"}) {
            SCOPED_TRACE(query);
            const CliRun streamed = runCli({"find", file, query, "--template", "%A%|%T,C%|%D%"});
            const CliRun listed =
                runCli({"find", file, query, "--template", "%A%|%T,C%|%D%", "--sort", "%%"});
            ASSERT_EQ(streamed.code, 0) << streamed.err;
            EXPECT_EQ(streamed.out, listed.out);
            // expand reads entries the same way.
            const CliRun expanded = runCli({"expand", file, "%A%|%T,C%|%D%", "--query", query});
            ASSERT_EQ(expanded.code, 0) << expanded.err;
            EXPECT_EQ(
                expanded.out,
                runCli({"expand", file, "%A%|%T,C%|%D%", "--query", query, "--sort", "%%"}).out);
            EXPECT_EQ(runCli({"find", file, query, "--count"}).out,
                      std::to_string(std::count(listed.out.begin(), listed.out.end(), '\n')) +
                          "\n");
        }
    }
}

// A file that is no whole number of entries prints nothing but why.
TEST(CliFindWhileReading, ADamagedFilePrintsNoLine)
{
    test::TempDir dir;
    const std::string file = (dir / "cut.m3d").string();
    test::Bytes bytes = test::catalogueOf(258, {test::recordBytes(test::sampleRecord(1))});
    bytes.resize(bytes.size() - 10);
    test::writeAll(file, bytes);
    for (const bool count : {false, true}) {
        const CliRun r = count ? runCli({"find", file, "", "--count"}) : runCli({"find", file, ""});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("not a whole number of entries"), std::string::npos) << r.err;
    }
}
