/*
 * Runs the command-line tool's expand and macros commands and checks what they print, byte for
 * byte where it matters. Most runs go through test::runCli, which hands back the exit code, stdout
 * and stderr of one run. The escaping and wide-template tests instead call cli::runCli in this
 * process with string streams, and the runs that pass true there expect control characters shown
 * as \xNN. The CliExpand fixture writes a small catalogue before each test, and tests that need
 * other texts overwrite that same file. The macros test reads the JSON listing and spot-checks the
 * plain-text table.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "cli.h"
#include "support/clirun.h"
#include "support/largestwrite.h"
#include "support/oldentries.h"
#include "support/testfiles.h"

using namespace qnlv;
using test::CliRun;
using test::runCli;
using json = nlohmann::json;

namespace {

// Four entries on two discs, listed CD2, CD1, CD2, CD1; the third has no tag artist.
class CliExpand : public ::testing::Test {
protected:
    // Declared before file because file's initializer builds its path from dir, and members are
    // constructed in declaration order.
    test::TempDir dir;
    std::string file = (dir / "four.m3d").string();

    // Entry n gets label CD2 when n is even and CD1 when odd, so the list reads CD2, CD1, CD2,
    // CD1. The expected output shows each entry's n as its track and in Artist n and Title n.
    void SetUp() override
    {
        std::vector<test::Bytes> entries;
        for (int n = 0; n < 4; ++n) {
            TMPEGAudioRecord r = test::sampleRecord(n, n % 2 ? "CD1" : "CD2");
            // %A% prints this empty artist as Unknown Artist, as the first test expects.
            if (n == 2) r.Artist.assign("");
            // A single stored byte that reaches the output as two bytes of UTF-8.
            if (n == 3) r.Title.assign("Caf\xE9");
            entries.push_back(test::recordBytes(r));
        }
        test::writeAll(file, test::catalogueOf(258, entries));
    }
};

} // namespace

TEST_F(CliExpand, OneLinePerEntryInListOrSortOrder)
{
    // Each %..% field is expanded per entry and the literal | between fields is copied. --locale C
    // keeps the output independent of the machine's locale.
    CliRun r = runCli({"expand", file, "%VL,T%|%A,T%|%T,T%", "--locale", "C"});
    ASSERT_EQ(r.code, 0) << r.err;
    // One line per entry in list order. The third entry's empty artist becomes Unknown Artist, and
    // the fourth title's stored byte comes out as UTF-8.
    EXPECT_EQ(r.out, "CD2|Artist 0|Title 0\n"
                     "CD1|Artist 1|Title 1\n"
                     "CD2|Unknown Artist|Title 2\n"
                     "CD1|Artist 3|Caf\xC3\xA9\n");
    EXPECT_EQ(r.err, "");

    r = runCli({"expand", file, "%TR%", "--sort", "%VL%", "--locale", "C"});
    // Sorting by label puts the CD1 entries (tracks 1 and 3) before the CD2 ones (0 and 2), each
    // pair in list order.
    EXPECT_EQ(r.out, "  1\n  3\n  0\n  2\n");
    // The sort key joins label and track, given here in the --sort=VALUE form. Descending, CD2
    // comes first with track 2 before 0, then CD1 with 3 before 1.
    r = runCli({"expand", file, "%TR%", "--sort=%VL%%TR,R,3,0%", "--descending", "--locale", "C"});
    EXPECT_EQ(r.out, "  2\n  0\n  3\n  1\n");
    // A template in UTF-8 comes back in UTF-8, %NL% and all.
    r = runCli({"expand", file, "\xC3\xA9%NL%", "--locale", "C"});
    // Per entry: the two UTF-8 bytes, then \r\n from %NL%, then the \n that ends each expanded
    // line.
    EXPECT_EQ(r.out, "\xC3\xA9\r\n\n\xC3\xA9\r\n\n\xC3\xA9\r\n\n\xC3\xA9\r\n\n");
}

TEST_F(CliExpand, LocaleDecidesSeparatorsAndDates)
{
    CliRun r = runCli({"expand", file, "%LC,T% %LM,T% %FD% %FT,T% %DF,T%", "--locale", "C"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Only the first line is compared. In the C locale the count gets commas, the decimal a point,
    // and the date puts the year first.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "4,000,000 3.8 2001-05-17 12:30:10 4:10");
    r = runCli({"expand", file, "%LC,T% %LM,T% %FD% %FT,T% %DF,T%", "--locale", "de_DE"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Under de_DE the separators swap and the date is day first with a two-digit year. Its 8
    // characters are padded by two spaces to the 10 of the C date, hence three spaces before the
    // time.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "4.000.000 3,8 17.05.01   12:30:10 4:10");
}

TEST_F(CliExpand, UsageErrorsAndUnreadableFiles)
{
    // As the cases show, exit code 2 marks a misused command line and 1 a file that could not be
    // read. Each message is matched as a substring of stderr.
    const struct {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"expand", "x.m3d"}, 2, "expand takes a catalogue file and a template"},
        {{"expand", file, "%T%", "--descending"}, 2, "--descending needs --sort TEMPLATE"},
        {{"expand", file, "%T%", "--locale", "xx_YY"}, 2, "unknown locale 'xx_YY'"},
        {{"expand", file, "%T%", "--sort"}, 2, "option --sort needs a value"},
        {{"expand", file, "\xE2\x86\x92 %T%"}, 2, "cannot hold"},
        {{"expand", (dir / "missing.m3d").string(), "%T%"}, 1, "no such file"},
        {{"macros", "extra"}, 2, "macros takes no arguments"},
    };
    // Written before the loop but only read after it, by the run that checks the exact message.
    test::writeText(dir / "plain.txt", "not a catalogue");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // rfind from position 0 matches only at the start, so this checks that every message
        // begins with the tool's name.
        EXPECT_EQ(r.err.rfind("qnlv-cli: ", 0), 0u);
    }
    const CliRun r = runCli({"expand", (dir / "plain.txt").string(), "%T%"});
    EXPECT_EQ(r.code, 1);
    // The whole message is fixed here, including the signature it names and the single line break.
    EXPECT_EQ(r.err, "qnlv-cli: " + (dir / "plain.txt").string() +
                         " is not a catalogue datafile (no \"MP3DATA\" signature)\n");
}

// A catalogue's texts may hold what a terminal acts on: a title that sets the
// window's title and rings the bell. On a terminal such characters show as
// \xNN, while the template's own tabs and line breaks still lay out the
// line; a pipe gets every byte as it is.
TEST_F(CliExpand, ControlCharactersReachATerminalEscaped)
{
    TMPEGAudioRecord r = test::sampleRecord(0);
    // Escape sequences, a bell, a stray high byte, a tab and pipes, all inside one title.
    r.Title.assign("\x1B]0;owned\x07\x1B[2J\x81|\t|");
    test::writeAll(file, test::catalogueOf(258, {test::recordBytes(r)}));
    // The fields are the title, a tab from %TB%, a line break from %NL%, then the track.
    const std::vector<std::string> args = {"expand", file, "%T,T%%TB%%NL%%TR,T%"};

    std::ostringstream out, err;
    // In the in-process run with true, every control byte of the title, its own tab too, is shown
    // as \xNN. The tab and \r\n that the template adds stay raw.
    ASSERT_EQ(cli::runCli(args, out, err, true), 0) << err.str();
    EXPECT_EQ(out.str(), "\\x1B]0;owned\\x07\\x1B[2J\\x81|\\x09|\t\r\n0\n");

    const CliRun piped = runCli(args);
    // Through test::runCli the bytes pass unchanged, except that the stored high byte arrives in
    // its two-byte UTF-8 form.
    EXPECT_EQ(piped.out, "\x1B]0;owned\x07\x1B[2J\xC2\x81|\t|\t\r\n0\n");
}

// A control character is found wherever it stands in a long value, and
// letters beyond ASCII around it stay as they are.
TEST_F(CliExpand, ControlCharactersAnywhereInAValueAreEscaped)
{
    // Five control bytes, each with the form it is expected to take in the output.
    const struct {
        char byte;
        const char* shown;
    } controls[] = {{'\x01', "\\x01"},
                    {'\x1B', "\\x1B"},
                    {'\x7F', "\\x7F"},
                    {'\x81', "\\x81"},
                    {'\t', "\\x09"}};
    const std::string base = "Caf\xE9 abcdefghijklmnopq\xE9rstuv";
    const std::string baseUtf8 = "Caf\xC3\xA9 abcdefghijklmnopq\xC3\xA9rstuv";
    for (const auto& c : controls) {
        // Positions 0 to 18 all lie before the second \xE9 of base, at byte 22. Only the first
        // one, at byte 3, can shift an offset.
        for (std::size_t at = 0; at <= 18; ++at) {
            SCOPED_TRACE(std::string(c.shown) + " at " + std::to_string(at));
            std::string title = base;
            title.insert(at, 1, c.byte);
            // Offsets in the UTF-8 form: each \xE9 before `at` takes two bytes.
            std::string shown = baseUtf8;
            // For example, at 5 the control byte follows the first \xE9, so in UTF-8 its text goes
            // in at 6. At 3 it precedes it and stays at 3.
            shown.insert(at + (at > 3 ? 1 : 0), c.shown);
            TMPEGAudioRecord r = test::sampleRecord(0);
            r.Title.assign(title);
            test::writeAll(file, test::catalogueOf(258, {test::recordBytes(r)}));
            std::ostringstream out, err;
            ASSERT_EQ(cli::runCli({"expand", file, "%T,T%"}, out, err, true), 0) << err.str();
            EXPECT_EQ(out.str(), shown + "\n");
        }
    }
    // Without any control byte the title comes out converted to UTF-8 and with nothing escaped.
    TMPEGAudioRecord r = test::sampleRecord(0);
    r.Title.assign(base);
    test::writeAll(file, test::catalogueOf(258, {test::recordBytes(r)}));
    std::ostringstream out, err;
    ASSERT_EQ(cli::runCli({"expand", file, "%T,T%"}, out, err, true), 0) << err.str();
    EXPECT_EQ(out.str(), baseUtf8 + "\n");
}

// A template of many of the widest fields: every line (13 MB) goes out in
// pieces no larger than a chunk's text, not whole.
TEST_F(CliExpand, WideTemplatesGoOutPieceByPiece)
{
    std::string wide;
    // Two hundred title fields, each left-aligned to 65535 characters.
    for (int i = 0; i < 200; ++i) wide += "%T,L,65535%";
    test::LargestWrite sink;
    std::ostream out(&sink);
    std::ostringstream err;
    // The query selects two entries, as the total below counts. LargestWrite records the total
    // bytes and the largest single write reaching its stream buffer.
    EXPECT_EQ(cli::runCli({"expand", file, wide, "--query", "cd2"}, out, err), 0) << err.str();
    // Per selected entry, 200 × 65535 = 13,107,000 bytes plus a line break, so 26,214,002 bytes in
    // all.
    EXPECT_EQ(sink.total, 2 * (200 * 65535 + 1));
    // No single write may be larger than TTextChunk::kMost.
    EXPECT_LE(sink.largest, TTextChunk::kMost);
}

TEST(CliMacros, CatalogueGroupedByCategory)
{
    // --json lists the macros grouped by category, together with the delimiter they are written
    // between.
    const CliRun r = runCli({"macros", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["delimiter"], "%");
    std::vector<std::string> categories;
    std::size_t rows = 0;
    for (const auto& c : j["categories"]) {
        categories.push_back(c["category"]);
        rows += c["macros"].size();
    }
    // Seven categories in this order; Group Data and GroupData are checked as two separate names.
    EXPECT_EQ(categories,
              (std::vector<std::string>{"Mpeg audio file", "System", "Special", "List data",
                                        "Group Data", "GroupData", "Output document"}));
    // 81 macros across all categories together.
    EXPECT_EQ(rows, 81u);
    // The first macro of the first category, with every field the listing gives it.
    EXPECT_EQ(j["categories"][0]["macros"][0], json({{"name", "FileName"},
                                                     {"alias", "FN"},
                                                     {"width", 40},
                                                     {"align", "L"},
                                                     {"letterCase", "N"},
                                                     {"kind", "item"},
                                                     {"description", "Mpeg audio file name"}}));
    EXPECT_EQ(j["categories"][1]["macros"][0]["width"], 13);
    // The first macro of the sixth category, GroupData, checked by name.
    EXPECT_EQ(j["categories"][5]["macros"][0]["name"], "GroupDurationMnutes");

    const CliRun text = runCli({"macros"});
    ASSERT_EQ(text.code, 0);
    // In the text form, a category name stands on its own line, followed by its macros indented
    // two spaces and written between delimiters.
    EXPECT_NE(text.out.find("\nMpeg audio file\n  %FileName%"), std::string::npos);
    // After the name, padded columns give width, alignment, kind and description.
    EXPECT_NE(text.out.find("%DF%      8 R  item    Duration (formated as MM:SS)\n"),
              std::string::npos);
    EXPECT_NE(text.out.find("\nOutput document\n"), std::string::npos);
}
