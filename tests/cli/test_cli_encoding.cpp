#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "catalogue/datafile.h"
#include "cli.h"
#include "support/clirun.h"
#include "support/oldentries.h"
#include "support/testfiles.h"
#include "util/textencoding.h"

using namespace qnlv;
using test::CliRun;
using test::runCli;

namespace {

// Texts chosen so that the letters each code page holds differently from
// Windows-1252 are in them, and a query typed in another letter case or
// without accents that must still find them.
struct TCase {
    const char* encoding; // as --encoding takes it
    const char* artist;   // UTF-8
    const char* title;
    const char* query;     // finds the first entry only
    const char* firstWord; // the title's first word, as %T,L,n% cuts it
};

const TCase kCases[] = {
    {"windows-1251", "Кино", "ПЕСНЯ без слов", "песня", "ПЕСНЯ"},
    {"windows-1250", "Łódź Żółć", "Źródło", "lodz", "Źródło"},
    {"windows-1253", "Χάρις Αλεξίου", "ΟΔΉ στη θάλασσα", "οδη", "ΟΔΉ"},
    {"windows-1254", "Barış Manço", "Gülpembe", "BARIS", "Gülpembe"},
    {"windows-932", "東京事変", "群青日和", "東京", "群青日和"},
    {"windows-936", "王菲", "红豆", "王菲", "红豆"},
    {"utf-8", "Björk Ελλάδα Кино", "Jóga 東京", "bjork", "Jóga"},
};

std::string encoded(const char* encoding, std::string_view utf8)
{
    const TTextEncoding e = *parseTextEncoding(encoding).encoding;
    const TConverted c = fromUtf8(e, utf8);
    EXPECT_EQ(c.lost, 0u) << encoding << ": " << utf8;
    return c.text;
}

// Two entries: the case's texts and a plain one that no query here finds.
std::string writeCatalogue(const test::TempDir& dir, const TCase& c, bool marked)
{
    std::vector<test::Bytes> entries;
    TMPEGAudioRecord r = test::sampleRecord(0);
    r.Artist.assign(encoded(c.encoding, c.artist));
    r.Title.assign(encoded(c.encoding, c.title));
    entries.push_back(test::recordBytes(r));
    entries.push_back(test::recordBytes(test::sampleRecord(1)));
    TContactData owner;
    owner.Title = encoded(c.encoding, c.title);
    owner.Name = encoded(c.encoding, c.artist);
    test::Bytes file = test::datafileHeader(258, marked ? kAppIdUtf8 : kAppIdCodePage, hkCatalogue,
                                            makeOwnerBlock(owner));
    for (const auto& e : entries) file.insert(file.end(), e.begin(), e.end());
    const std::string path = (dir / (std::string(c.encoding) + ".m3d")).string();
    test::writeAll(path, file);
    return path;
}

bool isUtf8Case(const TCase& c)
{
    return std::string_view(c.encoding) == "utf-8";
}

// Points the user's settings at a folder of the test's own.
class TSettings {
public:
    explicit TSettings(const test::TempDir& dir, std::string_view encoding)
    {
        const auto folder = dir / "config" / "quenlor";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "lyrathen.ini") << "[QNLV]\nEncoding=" << encoding << "\n";
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
    ~TSettings() { ::unsetenv("XDG_CONFIG_HOME"); }
    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;
};

} // namespace

TEST(CliEncoding, EachEncodingReadsFindsAndExpandsItsTexts)
{
    test::TempDir dir;
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.encoding);
        // A UTF-8 catalogue says so itself; a code page is named by the user.
        const std::string file = writeCatalogue(dir, c, isUtf8Case(c));
        std::vector<std::string> encodingArgs;
        if (!isUtf8Case(c)) encodingArgs = {"--encoding", c.encoding};
        auto with = [&](std::vector<std::string> args) {
            args.insert(args.end(), encodingArgs.begin(), encodingArgs.end());
            return runCli(args);
        };

        CliRun r = with({"dump", file, "--json"});
        ASSERT_EQ(r.code, 0) << r.err;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["items"][0]["artist"], c.artist);
        EXPECT_EQ(j["items"][0]["title"], c.title);
        EXPECT_EQ(j["header"]["Title"], c.title);
        EXPECT_EQ(j["header"]["Name"], c.artist);

        r = with({"find", file, c.query});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "1\t" + std::string(c.artist) + " - " + c.title + "\n");

        // Widths count characters: the cut keeps whole ones and the padding
        // makes up the rest.
        const std::size_t words = std::string_view(c.firstWord).size();
        r = with({"expand", file, "[%T,L,12%]", "--query", c.query});
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string expanded = r.out;
        EXPECT_EQ(expanded.substr(0, 1 + words), "[" + std::string(c.firstWord));
        const TTextEncoding utf8(TEncodingId::Utf8);
        EXPECT_EQ(characterCount(utf8, expanded), 1 + 12 + 2) << expanded;

        const std::string csv = (dir / (std::string(c.encoding) + ".csv")).string();
        r = with({"export", file, "-t", "csv", "-o", csv});
        EXPECT_EQ(r.code, 0) << r.err;
        const auto document = test::readAll(csv);
        const std::string text(document.begin(), document.end());
        EXPECT_NE(text.find(c.title), std::string::npos) << text;
        EXPECT_NE(text.find(c.artist), std::string::npos) << text;
    }
}

TEST(CliEncoding, UnknownNamesAreUsageErrors)
{
    test::TempDir dir;
    const std::string file = writeCatalogue(dir, kCases[0], false);
    for (const char* command : {"dump", "find", "expand", "export", "convert", "playlist"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command, file};
        if (std::string_view(command) == "find" || std::string_view(command) == "expand")
            args.push_back("x");
        if (std::string_view(command) == "convert" || std::string_view(command) == "playlist")
            args.push_back((dir / "out").string());
        args.insert(args.end(), {"--encoding", "klingon"});
        const CliRun r = runCli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("unknown encoding 'klingon'"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(CliEncoding, TheUsersSettingReadsCataloguesWithoutAMark)
{
    test::TempDir dir;
    const TCase& cyrillic = kCases[0];
    const std::string file = writeCatalogue(dir, cyrillic, false);
    {
        TSettings settings(dir, "windows-1251");
        const CliRun r = runCli({"find", file, cyrillic.query});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "1\tКино - ПЕСНЯ без слов\n");
        // The option still wins over the setting.
        EXPECT_EQ(runCli({"find", file, cyrillic.query, "--encoding", "1252"}).out, "");
    }
    {
        TSettings settings(dir, "klingon");
        const CliRun r = runCli({"dump", file});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("Encoding="), std::string::npos) << r.err;
        EXPECT_EQ(runCli({"dump", file, "--encoding", "cp1251"}).code, 0);
    }
    // Without a setting, Windows-1252 as always.
    const CliRun r = runCli({"dump", file, "--json"});
    EXPECT_EQ(nlohmann::json::parse(r.out)["items"][0]["artist"], "Êèíî");
}

TEST(CliEncoding, TheUtf8MarkSurvivesConvertAndAppendsKeepToOneEncoding)
{
    test::TempDir dir;
    const std::string utf8File = writeCatalogue(dir, kCases[6], true);
    const std::string codePage = writeCatalogue(dir, kCases[0], false);
    const std::string copy = (dir / "copy.m3d").string();

    ASSERT_EQ(runCli({"convert", utf8File, copy}).code, 0);
    EXPECT_EQ(test::readAll(copy), test::readAll(utf8File));
    const auto j = nlohmann::json::parse(runCli({"dump", copy, "--json"}).out);
    EXPECT_EQ(j["appIdText"], "QNLV1.6 UTF-8");
    EXPECT_EQ(j["encoding"], "UTF-8");

    // Entries in a code page would read as broken UTF-8, and the other way round.
    const auto before = test::readAll(copy);
    CliRun r = runCli({"convert", codePage, copy, "--append"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("UTF-8"), std::string::npos) << r.err;
    EXPECT_EQ(test::readAll(copy), before);
    r = runCli({"convert", utf8File, codePage, "--append"});
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(runCli({"convert", utf8File, copy, "--append"}).code, 0);
    EXPECT_EQ(runCli({"find", copy, "bjork", "--count"}).out, "2\n");
}

// A name from a system of another code page reaches the terminal as its
// bytes, beside letters of any script and escaped controls.
TEST(CliEncoding, TerminalTextShowsBytesThatAreNoUtf8)
{
    EXPECT_EQ(cli::terminalText("caf\xE9 \xD0\x9A\xD0\xB8\x1B \xC2\x85 \xE6\x9D"),
              "caf\\xE9 Ки\\x1B \\x85 \\xE6\\x9D");
}
