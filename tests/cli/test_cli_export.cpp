/*
 * Runs the export command of the command-line tool end to end and checks the documents, messages
 * and exit codes it produces. The fixture writes a four-entry catalogue, makes a work folder the
 * current directory and points XDG_DATA_HOME at the test's own folder, so that default output
 * names land in work and user templates are looked up under the test's data folder; TearDown
 * undoes both. The tests cover output naming, template lookup by name or path, sorting, grouping,
 * filtering, locale formatting, template errors, files that a document never replaces, and
 * byte-for-byte agreement between streamed and in-memory exports.
 */
#include <gtest/gtest.h>

#include <regex>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli.h"
#include "support/clirun.h"
#include "support/oldentries.h"
#include "support/testfiles.h"

using namespace qnlv;
using test::CliRun;
using test::runCli;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes, so comparisons see every byte as written, including the \r\n line
// ends of CSV.
std::string readText(const fs::path& p)
{
    const test::Bytes b = test::readAll(p);
    return std::string(b.begin(), b.end());
}

// Four entries listed CD2, CD1, CD2, CD1; the second is checked. The current
// folder and the user's data folder are the test's own.
class CliExport : public ::testing::Test {
protected:
    test::TempDir dir;
    // Members initialise in declaration order, so dir must stay declared above file for this path
    // to be valid.
    std::string file = (dir / "four.m3d").string();
    // Restored in TearDown; without it later tests would keep running inside a temporary folder
    // that has been removed.
    fs::path previousFolder;

    void SetUp() override
    {
        std::vector<test::Bytes> entries;
        for (int n = 0; n < 4; ++n) {
            // Odd n gets CD1 and even n gets CD2, so entries 0..3 carry CD2, CD1, CD2, CD1.
            TMPEGAudioRecord r = test::sampleRecord(n, n % 2 ? "CD1" : "CD2");
            // Only entry 1 is checked, so --checked-only keeps a single CD1 entry.
            if (n == 1) r.Selection = 1;
            entries.push_back(test::recordBytes(r));
        }
        test::writeAll(file, test::catalogueOf(258, entries));
        fs::create_directories(dir / "work");
        previousFolder = fs::current_path();
        // The default document name is resolved against the current folder, so it lands in work
        // rather than beside the catalogue.
        fs::current_path(dir / "work");
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    }
    void TearDown() override
    {
        fs::current_path(previousFolder);
        ::unsetenv("XDG_DATA_HOME");
    }

    // Writes a template where the tool looks for the user's own under XDG_DATA_HOME and returns
    // its path, which error messages are expected to quote.
    fs::path userTemplate(const std::string& name, const std::string& text)
    {
        fs::create_directories(dir / "data/quenlor/templates");
        const fs::path p = dir / "data/quenlor/templates" / name;
        test::writeText(p, text);
        return p;
    }
};

} // namespace

TEST_F(CliExport, WritesBesideTheCurrentFolderByTheTemplatesExtension)
{
    // With no -t, the html template is used and the name is the catalogue's stem plus the
    // template's extension.
    CliRun r = runCli({"export", file});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "4 entries written to four.html\n");
    EXPECT_EQ(r.err, "");
    const std::string html = readText(dir / "work/four.html");
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(html.find("<title>My Title</title>"), std::string::npos);
    EXPECT_NE(html.find("<span>Owner</span>"), std::string::npos);

    r = runCli({"export", file, "-t", "csv"});
    EXPECT_EQ(r.out, "4 entries written to four.csv\n");
    EXPECT_EQ(readText(dir / "work/four.csv").substr(0, 10), "No,Artist,");

    // A user template without @extension produces a .txt document, and is found by its name with
    // the extension dropped.
    userTemplate("plain.tmpl", "@item\n%TR,T%\n");
    r = runCli({"export", file, "-t", "plain"});
    EXPECT_EQ(r.out, "4 entries written to four.txt\n");
    EXPECT_EQ(readText(dir / "work/four.txt"), "0\n1\n2\n3\n");
}

TEST_F(CliExport, ChoosesSortsAndGroupsEntries)
{
    const fs::path t = dir / "list.tmpl";
    // Groups by label; the header prints two counts, each group header its label, each item its
    // running number and track, and the footer the output file's name.
    test::writeText(t, "@group %VL%\n@header\n%FC,T% %GC,T%\n@group-header\n%VL,T%:\n@item\n"
                       " %N,T%.%TR,T%\n@footer\nend %OD,T%\n");
    const std::string out = (dir / "out.txt").string();
    CliRun r = runCli({"export", file, "-t", t.string(), "-o", out});
    ASSERT_EQ(r.code, 0) << r.err;
    // Groups come in label order, CD1 holding entries 1 and 3 and CD2 entries 0 and 2, while %N%
    // keeps counting across groups: 1, 2, then 3, 4. The header's 4 and 2 are the entry and group
    // counts.
    EXPECT_EQ(readText(out), "4 2\nCD1:\n 1.1\n 2.3\nCD2:\n 3.0\n 4.2\nend out.txt\n");

    // The sort key reorders entries within each group only: CD1 becomes 3 then 1 and CD2 becomes 2
    // then 0, while the groups keep their order.
    r = runCli({"export", file, "--template", t.string(), "--output", out, "--sort", "%TR,R,3,0%",
                "--descending"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readText(out), "4 2\nCD1:\n 1.3\n 2.1\nCD2:\n 3.2\n 4.0\nend out.txt\n");

    r = runCli({"export", file, "-t", t.string(), "-o", out, "--checked-only"});
    EXPECT_EQ(readText(out), "1 1\nCD1:\n 1.1\nend out.txt\n");
    // Matches entries 2 and 3, one in each group, and the message reports the filtered count, 2.
    r = runCli({"export", file, "-t", t.string(), "-o", out, "--query", "title:2 | title:3"});
    EXPECT_EQ(r.out, "2 entries written to " + out + "\n");
    EXPECT_EQ(readText(out), "2 2\nCD1:\n 1.3\nCD2:\n 2.2\nend out.txt\n");
    // An empty selection still succeeds and writes header and footer, with no group sections
    // between them.
    r = runCli({"export", file, "-t", t.string(), "-o", out, "--query", "nothing-like-it"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(readText(out), "0 0\nend out.txt\n");
}

TEST_F(CliExport, NumbersFollowTheLocale)
{
    const fs::path t = dir / "sum.tmpl";
    test::writeText(t, "%LSC,T% %LMS,T%\n");
    const std::string out = (dir / "sum.txt").string();
    // In the C locale, thousands are separated by commas and the decimal point is a point; de_DE
    // swaps the two characters.
    ASSERT_EQ(runCli({"export", file, "-t", t.string(), "-o", out, "--locale", "C"}).code, 0);
    EXPECT_EQ(readText(out), "16,000,006 15.3\n");
    ASSERT_EQ(runCli({"export", file, "-t", t.string(), "-o", out, "--locale", "de_DE"}).code, 0);
    EXPECT_EQ(readText(out), "16.000.006 15,3\n");
}

// A spreadsheet reads one date form in every locale; a page says which
// language its dates and numbers follow, and keeps the century of its date.
TEST_F(CliExport, DatesInDocumentsKeepTheirCenturyAndTheLocalesLanguage)
{
    const std::string csv = (dir / "four.csv").string();
    const std::string html = (dir / "four.html").string();
    for (const char* locale : {"C", "de_DE"}) {
        SCOPED_TRACE(locale);
        ASSERT_EQ(runCli({"export", file, "-t", "csv", "-o", csv, "--locale", locale}).code, 0);
        const std::string rows = readText(csv);
        // The CSV date stays in year-month-day form whatever the locale.
        EXPECT_NE(rows.find(",2001-05-17\r\n"), std::string::npos) << rows;
        ASSERT_EQ(runCli({"export", file, "-t", "html", "-o", html, "--locale", locale}).code, 0);
        const std::string page = readText(html);
        const bool german = std::string_view(locale) == "de_DE";
        // The page's lang attribute and the form of its "Listed on" date both follow the locale,
        // and the date keeps four digits of year.
        EXPECT_NE(page.find(german ? "<html lang=\"de" : "<html lang=\"en\""), std::string::npos);
        EXPECT_TRUE(std::regex_search(page, std::regex(german ? R"(Listed on \d\d\.\d\d\.\d{4}\.)"
                                                              : R"(Listed on \d{4}-\d\d-\d\d\.)")))
            << page.substr(page.find("Listed on"), 30);
    }
}

TEST_F(CliExport, OneUnlabelledDiscReadsAsPlainText)
{
    // An empty label must still count as one disc and be shown as "(no label)".
    TMPEGAudioRecord r = test::sampleRecord(0, "");
    const std::string one = (dir / "one.m3d").string();
    test::writeAll(one, test::catalogueOf(258, {test::recordBytes(r)}));
    const std::string out = (dir / "one.txt").string();
    ASSERT_EQ(runCli({"export", one, "-t", "text", "-o", out}).code, 0);
    const std::string text = readText(out);
    EXPECT_NE(text.find("1 file on 1 disc,"), std::string::npos) << text;
    EXPECT_NE(text.find("Disc (no label)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   1  file  on (no label)  "), std::string::npos) << text;
    EXPECT_NE(text.find("Total: 1 file on 1 disc,"), std::string::npos) << text;
}

TEST_F(CliExport, ATemplateMistakeNamesFileAndLineAndWritesNothing)
{
    const fs::path out = dir / "kept.txt";
    test::writeText(out, "the old document");
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"@name x\n@itme\n", ":2: unknown directive '@itme'"},
        {"@escape xml\n", ":1: unknown escape 'xml'; @escape takes html, csv, text or none\n"},
        {"@extension m3d\n@item\n%A%\n", ":1: @extension m3d names a catalogue or an audio file"},
        {"@item\n%A%\n@group\n", ":3: @group needs a template to group by, such as @group %VL%\n"},
        {"@item\n100% sure\n", ":2: a '%' here has no closing '%'"},
    };
    // Each bad template must exit 2 with an error that starts with the template's path and line
    // number, and must leave stdout empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const fs::path t = dir / "bad.tmpl";
        test::writeText(t, c.text);
        const CliRun r = runCli({"export", file, "-t", t.string(), "-o", out.string()});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("qnlv-cli: " + t.string() + c.error, 0), 0u) << r.err;
        // The existing output is untouched, so the template is checked in full before anything is
        // written.
        EXPECT_EQ(readText(out), "the old document");
    }
    // A user's template by its name is named by its file.
    const fs::path mine = userTemplate("mine.txt", "@footer x\n");
    // Looked up by name alone, the template is still reported by its full file path.
    const CliRun r = runCli({"export", file, "-t", "mine", "-o", out.string()});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "qnlv-cli: " + mine.string() +
                         ":1: @footer takes nothing after it; its text starts on the next line\n");
}

TEST_F(CliExport, UsageAndFailures)
{
    const struct {
        std::vector<std::string> args;
        int code;
        const char* error;
    } cases[] = {
        {{"export"}, 2, "qnlv-cli: export takes one catalogue file\n"},
        {{"export", file, "--descending"}, 2, "qnlv-cli: --descending needs --sort TEMPLATE\n"},
        {{"export", file, "-t", "nonesuch"},
         2,
         "qnlv-cli: there is no template named 'nonesuch', nor a file of that name\n"
         "'qnlv-cli export --templates' lists the templates by name.\n"},
        {{"export", file, "-o", file}, 2, "the document would replace the catalogue"},
        {{"export", file, "--query", "artst:x"}, 2, "qnlv-cli: unknown field 'artst' at 1\n"},
        {{"export", file, "--templates", "-t", "csv"}, 2, "qnlv-cli: --templates takes nothing"},
        {{"export", (dir / "missing.m3d").string()}, 1, "no such file"},
        {{"export", file, "-o", (dir / "no/such/folder/x.html").string()},
         1,
         "qnlv-cli: cannot write "},
        {{"export", file, "-t", dir.path().string() + "/"}, 1, "is a directory"},
    };
    const test::Bytes catalogue = test::readAll(file);
    // Failures in usage exit 2 and failures in reading or writing exit 1; none of them prints to
    // stdout.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Together with the empty work folder this shows that no failing case creates or alters any
    // file.
    EXPECT_EQ(test::readAll(file), catalogue);
    EXPECT_TRUE(fs::is_empty(dir / "work"));
}

TEST_F(CliExport, ATemplateNamingACataloguesExtensionIsAMistake)
{
    // The user's own catalogue in the current folder, by the name the
    // document would take.
    const fs::path own = dir / "work/four.m3d";
    // A catalogue sits exactly where this template's document would be written by default.
    test::writeAll(own, test::readAll(file));
    const test::Bytes before = test::readAll(own);
    const fs::path fancy = userTemplate("fancy.tmpl", "@extension m3d\n@item\n%A%\n");
    const CliRun r = runCli({"export", file, "-t", "fancy"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        r.err.rfind("qnlv-cli: " + fancy.string() + ":1: @extension m3d names a catalogue", 0), 0u)
        << r.err;
    // The @extension mistake is rejected as a template error, so the catalogue with that name is
    // never touched.
    EXPECT_EQ(test::readAll(own), before);
}

TEST_F(CliExport, ListsBuiltinTemplatesThenTheUsersOwn)
{
    userTemplate("zz-list.tmpl", "x");
    userTemplate("disc labels.txt", "x");
    // A user template sharing a built-in's name is not listed a second time, as the expected
    // output shows.
    userTemplate("csv.tmpl", "only by its path");
    const CliRun r = runCli({"export", "--templates"});
    EXPECT_EQ(r.code, 0);
    // Built-ins come first in a fixed order, then the user's own sorted by name with their
    // extensions removed.
    EXPECT_EQ(r.out, "html\ncsv\ntext\ndisc labels\nzz-list\n");
}

// A document never takes the place of what a collector keeps: without -o no
// existing file at all, and with it no catalogue or audio file, whatever the
// file is called.
TEST_F(CliExport, NeverReplacesAnExistingFileUnnamedNorACatalogueOrAudioFile)
{
    // The user's own page where the default name would put the document.
    test::writeText(dir / "work/four.html", "my own page");
    // Without -o, an existing file at the default name stops the export with exit 1.
    CliRun r = runCli({"export", file});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("four.html exists already; name it with -o"), std::string::npos) << r.err;
    EXPECT_EQ(readText(dir / "work/four.html"), "my own page");
    // Named, it is replaced.
    r = runCli({"export", file, "-o", "four.html"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readText(dir / "work/four.html").rfind("<!DOCTYPE html>", 0), 0u);

    // Three MPEG-1 Layer III frames of 417 bytes, 128 kbit/s at 44.1 kHz.
    test::Bytes frames;
    // Four header bytes plus 413 zeros give each frame its 417 bytes, so the three frames follow
    // one another as a decoder expects.
    for (int i = 0; i < 3; ++i) {
        const test::Bytes frame = {0xFF, 0xFB, 0x90, 0x00};
        frames.insert(frames.end(), frame.begin(), frame.end());
        frames.resize(frames.size() + 413, 0);
    }
    // An ID3v2 tag as large as a cover picture, before anything that looks like a frame.
    test::Bytes tagged = {'I', 'D', '3', 4, 0, 0, 0, 0x10, 0, 0};
    tagged.resize(10 + 0x40000, 'x');
    test::Bytes wave;
    // A 16-byte RIFF/WAVE start, padded with zeros to 64 bytes.
    test::append(wave, std::string_view("RIFF\x24\0\0\0WAVEfmt ", 16));
    wave.resize(64, 0);
    const struct {
        const char* name;
        test::Bytes bytes;
        const char* kind;
    } kept[] = {
        {"music.m3d", test::readAll(file), "a catalogue"},
        {"list.txt", test::readAll(file), "a catalogue"},
        {"song.html", frames, "an audio file"},
        {"tagged.csv", tagged, "an audio file"},
        {"sound.txt", wave, "an audio file"},
    };
    // The extensions do not match the contents, so each refusal must come from inspecting the
    // file's bytes, not its name.
    for (const auto& k : kept) {
        SCOPED_TRACE(k.name);
        const fs::path target = dir / "work" / k.name;
        test::writeAll(target, k.bytes);
        r = runCli({"export", file, "-t", "text", "-o", target.string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "qnlv-cli: " + target.string() + " is " + k.kind +
                             ", which a document never replaces; choose another file with -o\n");
        // The refused file keeps its bytes exactly.
        EXPECT_EQ(test::readAll(target), k.bytes);
    }
}

// Without --sort the document reads its entries again from the file, a
// window at a time where they come close together and one by one where they
// are scattered; with a sort key that keeps every entry where it is, it lists
// them from the whole list in memory. Both must write the same bytes, over
// more entries than one window holds, for entries selected densely and
// sparsely, in groups that interleave, and for entries of an older version.
TEST_F(CliExport, DocumentsReadFromTheFileEqualThoseOfTheWholeList)
{
    constexpr int kEntries = 2600;
    const std::string labels[] = {"CD1", "CD2", "CD3", "CD4", "CD5"};
    std::vector<test::Bytes> current, old;
    for (int n = 0; n < kEntries; ++n) {
        // The label index (n / 7 + n) % 5 moves through all five labels unevenly, so the groups
        // interleave throughout the file.
        TMPEGAudioRecord r = test::sampleRecord(n, labels[(n / 7 + n) % 5]);
        // One entry in a hundred is checked, giving a sparse selection.
        r.Selection = n % 100 == 0 ? 1 : 0;
        current.push_back(test::recordBytes(r));
        test::OldEntry o;
        o.title = "Old " + std::to_string(n);
        // Older entries cycle through three labels only.
        o.label = labels[n % 3];
        old.push_back(test::entry257(o));
    }
    const std::string newer = (dir / "many.m3d").string();
    const std::string older = (dir / "many257.m3d").string();
    test::writeAll(newer, test::catalogueOf(258, current));
    test::writeAll(older, test::catalogueOf(257, old));
    const fs::path t = dir / "all.tmpl";
    test::writeText(t, "@group %VL%\n@header\n%FC% %AC% %DS%\n@group-header\n[%VL% %GFC% %GD%]\n"
                       "@item\n%N% %GFN% %A% %T% %VL%\n@group-footer\n[%A%]\n@footer\n%GC%\n");
    struct Case {
        std::string file, tmpl;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {newer, "csv", {}},
        {newer, "html", {}},
        {newer, t.string(), {}},
        {newer, t.string(), {"--query", "vl:=CD3"}},
        {newer, t.string(), {"--checked-only"}},
        {newer, "text", {"--query", "title:7"}},
        {older, t.string(), {}},
        {older, "csv", {"--query", "vl:=OLDCD | t:5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.tmpl + (c.options.empty() ? "" : " " + c.options[0]));
        std::vector<std::string> args = {"export", c.file, "-t", c.tmpl};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const std::string streamed = (dir / "streamed").string();
        const std::string held = (dir / "held").string();
        std::vector<std::string> first = args, second = args;
        first.insert(first.end(), {"-o", streamed});
        // A constant sort key ties every entry, so the order stays as read while the export takes
        // the in-memory path.
        second.insert(second.end(), {"-o", held, "--sort", "x"});
        const CliRun a = runCli(first);
        const CliRun b = runCli(second);
        ASSERT_EQ(a.code, 0) << a.err;
        ASSERT_EQ(b.code, 0) << b.err;
        // Only the counts that start the two messages are compared, because the file names in them
        // differ.
        EXPECT_EQ(a.out.substr(0, a.out.find(' ')), b.out.substr(0, b.out.find(' ')));
        // The two documents must be identical byte for byte.
        EXPECT_EQ(readText(streamed), readText(held));
    }
}
