#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "catalogue/audiolist.h"
#include "export/document.h"
#include "macros/builtinmacros.h"
#include "macros/macrodefs.h"
#include "support/testfiles.h"
#include "util/textcodec.h"

using namespace qnlv;
using namespace qnlv::exportdoc;

namespace {

struct TSong {
    const char* label;
    const char* artist;
    const char* title;
    std::uint16_t duration;
    std::int32_t length;
};

// Three discs in list order CD1, CD2, CD1, CD3, CD2: CD3 holds one entry,
// the second has no artist, and "Abba" and "abba" are one artist.
const TSong kSongs[] = {
    {"CD1", "Abba", "Waterloo", 125, 2000000},      {"CD2", "", "Untagged", 3725, 1536},
    {"CD1", "abba", "SOS", 200, 3000000},           {"CD3", "Queen", "Innuendo", 59, 4194304},
    {"CD2", "Queen", "Radio Ga Ga", 4000, 1000000},
};

class Document : public ::testing::Test {
protected:
    TMPEGAudioList list;
    TDocumentInfo info;

    void SetUp() override
    {
        FormatSettings() = TFormatSettings{};
        list.DefaultArtist.assign("Unknown Artist");
        list.DefaultTitle.assign("Unknown Title");
        for (int i = 0; i < static_cast<int>(std::size(kSongs)); ++i) {
            TMPEGAudioRecord r = test::sampleRecord(i, kSongs[i].label);
            r.Artist.assign(kSongs[i].artist);
            r.Title.assign(kSongs[i].title);
            r.Duration = kSongs[i].duration;
            r.FileLength = kSongs[i].length;
            list.Add(r);
        }
        info.output = "/srv/lists/Liste f\xC3\xBCr \xC3\x9C.txt";
        info.catalogueName = "music";
    }
    void TearDown() override { FormatSettings() = TFormatSettings{}; }

    std::vector<const TMPEGAudio*> entries() const
    {
        return {list.items().begin(), list.items().end()};
    }

    std::string write(std::string_view text, std::vector<const TMPEGAudio*> which)
    {
        const TParsedTemplate p = parseDocTemplate(text, "Values");
        EXPECT_TRUE(p.ok()) << p.error.line << ": " << p.error.message;
        std::string doc;
        const TExportStatus status =
            writeDocument(p.tmpl, std::move(which), info, [&doc](std::string_view bytes) {
                doc += bytes;
                return true;
            });
        EXPECT_EQ(status, TExportStatus::Written);
        return doc;
    }
    std::string write(std::string_view text) { return write(text, entries()); }

    // One token in every section: H header, G group header, I item, g group
    // footer, F footer.
    std::string everywhere(const std::string& token)
    {
        return write("@group %VL%\n@header\nH=" + token + ";\n@group-header\nG=" + token +
                     ";\n@item\nI=" + token + ";\n@group-footer\ng=" + token +
                     ";\n@footer\nF=" + token + "\n");
    }
};

std::string lines(std::string doc)
{
    std::erase(doc, '\n');
    return doc;
}

// The same value in every section.
std::string all(const std::string& v)
{
    std::string s;
    for (const char* part :
         {"H=", "G=", "I=", "I=", "g=", "G=", "I=", "I=", "g=", "G=", "I=", "g=", "F="})
        s += std::string(part) + v + (std::string(part) == "F=" ? "" : ";");
    return s;
}

// A value per disc in the group header, its items and its footer; none outside.
std::string perGroup(const std::string& a, const std::string& b, const std::string& c)
{
    return "H=;G=" + a + ";I=" + a + ";I=" + a + ";g=" + a + ";G=" + b + ";I=" + b + ";I=" + b +
           ";g=" + b + ";G=" + c + ";I=" + c + ";g=" + c + ";F=";
}

// A value per item (document order: Waterloo, SOS, Untagged, Radio Ga Ga,
// Innuendo); none elsewhere.
std::string perItem(const std::vector<std::string>& v)
{
    return "H=;G=;I=" + v[0] + ";I=" + v[1] + ";g=;G=;I=" + v[2] + ";I=" + v[3] +
           ";g=;G=;I=" + v[4] + ";g=;F=";
}

} // namespace

TEST_F(Document, EveryListGroupAndDocumentValue)
{
    const struct {
        const char* name;
        const char* alias;
        std::string expected;
    } cases[] = {
        {"No", "N", perItem({"1", "2", "3", "4", "5"})},
        {"FileCount", "FC", all("5")},
        {"FileCountComma", "FCC", all("5")},
        {"GroupNo", "GN", perGroup("1", "2", "3")},
        {"GroupFileNo", "GFN", perItem({"1", "2", "1", "2", "1"})},
        {"GroupFileCount", "GFC", perGroup("2", "2", "1")},
        {"GroupFileCountComma", "GFCC", perGroup("2", "2", "1")},
        {"ArtistCount", "AC", all("3")},
        {"GroupCount", "GC", all("3")},
        {"GroupDuration", "GD", perGroup("325", "7725", "59")},
        {"GroupDurationComma", "GDC", perGroup("325", "7,725", "59")},
        {"GroupDurationMnutes", "GDM", perGroup("5.4", "128.8", "1.0")},
        {"GroupDurationMinutesComma", "GDMC", perGroup("5.4", "128.8", "1.0")},
        {"GroupDurationForm", "GDF", perGroup("0:05:25", "2:08:45", "0:00:59")},
        {"GroupLength", "GL", perGroup("5000000", "1001536", "4194304")},
        {"GroupLengthComma", "GLC", perGroup("5,000,000", "1,001,536", "4,194,304")},
        // Its alias belongs to the next row, which rounds.
        {"GroupLengthKB", "GroupLengthKB", perGroup("4882", "978", "4096")},
        {"GroupLengthKBComma", "GLK", perGroup("4,883", "978", "4,096")},
        {"GroupLengthMB", "GLM", perGroup("4.8", "1.0", "4.0")},
        {"DurationSum", "DS", all("8109")},
        {"DurationSumComma", "DSC", all("8,109")},
        {"DurationSumMinutes", "DSM", all("135.2")},
        {"DurationSumMinutesComma", "DSMC", all("135.2")},
        {"DurationSumForm", "DSF", all("2:15:09")},
        {"LengthSum", "LS", all("10195840")},
        {"LengthSumComma", "LSC", all("10,195,840")},
        {"LengthKBSum", "LKS", all("9956")},
        {"LengthKBSumComma", "LKSC", all("9,957")},
        {"LengthMBSum", "LMS", all("9.7")},
        {"OutputDoc", "OD", all("Liste f\xC3\xBCr \xC3\x9C.txt")},
        {"OutputPath", "OP", all("/srv/lists/")},
        {"TemplateName", "TN", all("Values")},
        {"FilesWord", "FW", all("files")},
        {"GroupFilesWord", "GFW", perGroup("files", "files", "file")},
        {"DiscsWord", "DW", all("discs")},
        {"ArtistsWord", "AW", all("artists")},
        {"GroupLabel", "GLB", perGroup("CD1", "CD2", "CD3")},
        // The file is on no disc here: its stored folder.
        {"FilePathRelative", "FPR",
         "H=;G=D:\\Music\\;I=D:\\Music\\;I=D:\\Music\\;g=D:\\Music\\;G=D:\\Music\\;I=D:\\Music\\;"
         "I=D:\\Music\\;g=D:\\Music\\;G=D:\\Music\\;I=D:\\Music\\;g=D:\\Music\\;F="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines(everywhere(std::string("%") + c.name + ",T%")), c.expected);
        EXPECT_EQ(lines(everywhere(std::string("%") + c.alias + ",T%")), c.expected);
    }

    // Thousands and decimals follow the locale's separators.
    FormatSettings().ThousandSeparator = ".";
    FormatSettings().DecimalSeparator = ",";
    FormatSettings().TimeSeparator = ".";
    EXPECT_EQ(write("%LSC,T% %DSM,T% %LMS,T% %DSF,T%"), "10.195.840 135,2 9,7 2.15.09");
}

TEST_F(Document, RowsKeepTheCatalogueNamesWidthsAndAlignments)
{
    const TMacroDefinitions& program = MacroDefinitions();
    const TMacroDefinitions& doc = documentMacros();
    ASSERT_EQ(program.Count(), 81);
    for (int i = 0; i < program.Count(); ++i) {
        SCOPED_TRACE(program.Items(i).Name);
        const TMacro &p = program.Items(i), &d = doc.Items(i);
        EXPECT_EQ(d.Name, p.Name);
        EXPECT_EQ(d.Alias, p.Alias);
        EXPECT_EQ(d.Width, p.Width);
        EXPECT_EQ(d.Align, p.Align);
        EXPECT_EQ(d.Category, p.Category);
        EXPECT_EQ(d.Kind, p.Kind);
    }
    EXPECT_EQ(doc.Find("GLK"), 66);
    EXPECT_EQ(doc.Items(60).Name, "GroupDurationMnutes");
    // Bare tokens take the rows' own layout.
    EXPECT_EQ(write("@item\n[%N%][%GDF%][%TN%]\n", {list.items()[0]}),
              "[     1][ 0:02:05][Values" + std::string(34, ' ') + "]\n");
}

TEST_F(Document, ItemRowsAreEmptyOutsideGroupsAndTheFirstItemsInGroupFrames)
{
    EXPECT_EQ(lines(everywhere("%A,T%/%T,T%/%VL%")),
              "H=//           ;"
              "G=Abba/Waterloo/CD1        ;I=Abba/Waterloo/CD1        ;I=abba/SOS/CD1        ;"
              "g=Abba/Waterloo/CD1        ;"
              "G=Unknown Artist/Untagged/CD2        ;I=Unknown Artist/Untagged/CD2        ;"
              "I=Queen/Radio Ga Ga/CD2        ;g=Unknown Artist/Untagged/CD2        ;"
              "G=Queen/Innuendo/CD3        ;I=Queen/Innuendo/CD3        ;"
              "g=Queen/Innuendo/CD3        ;F=//           ");
    // The system rows have their values everywhere.
    EXPECT_EQ(write("%PV%\n"), "Sonavex 1.7.4\n");
    // A catalogue without a title is called by its file's name.
    EXPECT_EQ(write("%CTI,T%|%OwnerName,T%"), "music|");
    info.catalogueTitle = "Caf\xE9";
    info.owner.Name = "J\xF6rg";
    EXPECT_EQ(write("%CatalogueTitle,T%|%ON,T%"), "Caf\xC3\xA9|J\xC3\xB6rg");
}

TEST_F(Document, WithoutAGroupTheListIsOneGroupInItsOwnOrder)
{
    EXPECT_EQ(write("@group-header\n[%GFC,T%:\n@item\n%T,T% \n@group-footer\n]\n"),
              "[5:\nWaterloo \nUntagged \nSOS \nInnuendo \nRadio Ga Ga \n]\n");

    // --sort's order stays inside each group; groups go up by their keys.
    std::vector<const TMPEGAudio*> e = entries();
    orderByTemplate(e, "%D,R,5,0%", true);
    EXPECT_EQ(write("@item\n%D,T% ", e), "4000 3725 200 125 59 ");
    EXPECT_EQ(write("@group %VL%\n@item\n%VL,T%:%D,T% ", e),
              "CD1:200 CD1:125 CD2:4000 CD2:3725 CD3:59 ");
    // Equal keys keep their places.
    e = entries();
    orderByTemplate(e, "%VL%", false);
    EXPECT_EQ(write("@item\n%T,T%;", e), "Waterloo;SOS;Untagged;Radio Ga Ga;Innuendo;");
}

// The list's rows in a group template are the whole list's, whichever entry
// is keyed first: its sums are made before any key.
TEST_F(Document, GroupKeysReadTheWholeListsSums)
{
    EXPECT_EQ(write("@group %VL%/%DS,T%/%FC,T%\n@group-header\n[%GFC,T% %GD,T%]\n@item\n%T,T%;"),
              "[2 325]\nWaterloo;SOS;[2 7725]\nUntagged;Radio Ga Ga;[1 59]\nInnuendo;");
}

TEST_F(Document, AnEmptyListWritesHeaderAndFooterOnly)
{
    EXPECT_EQ(write("@group %VL%\n@header\nH %FC,T% %GC,T% %DSF,T% %AC,T% [%GN,T%]\n"
                    "@group-header\nG\n@item\nI\n@group-footer\ng\n@footer\nF %LMS,T%\n",
                    {}),
              "H 0 0 0:00:00 0 []\nF 0.0\n");
}

TEST_F(Document, HtmlEscapeKeepsCatalogueTextsFromMakingMarkup)
{
    TMPEGAudioRecord r = test::sampleRecord(9);
    r.Artist.assign("<script>alert('x')</script>");
    r.Title.assign("\"Quotes\" & 'more'");
    r.Comment.assign("line one\r\nline two");
    r.Album.assign("bell\x07 and \x81");
    const TMPEGAudio& hostile = list.Add(r);
    info.catalogueTitle = "Tom & Jerry's <b>";
    EXPECT_EQ(
        write("@escape html\n@item\n<td>%A,T%</td><td>%T,T%</td>%NL%%60%p>%CMNT,T%|%ALB,T%"
              "|%CTI,T%|%Y,C,8,<%\n",
              {&hostile}),
        "<td>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</td>"
        "<td>&quot;Quotes&quot; &amp; &#39;more&#39;</td>\r\n<p>line one\r\nline two|"
        "bell\xEF\xBF\xBD and \xEF\xBF\xBD|Tom &amp; Jerry&#39;s &lt;b&gt;|&lt;&lt;1999&lt;&lt;\n");
}

TEST_F(Document, CsvEscapeMakesEachValueOneField)
{
    TMPEGAudioRecord r = test::sampleRecord(9);
    r.Artist.assign("Crosby, Stills & Nash");
    r.Title.assign("Say \"when\"");
    r.Comment.assign("two\r\nlines");
    r.Album.assign("=HYPERLINK(\"http://x\")");
    r.Year.assign("-12");
    const TMPEGAudio& hostile = list.Add(r);
    EXPECT_EQ(write("@escape csv\n@item\n%A,T%,%T,T%,%CMNT,T%,%ALB,T%,%Y,T%,%T,L,12%,%TR%%NL%",
                    {&hostile}),
              "\"Crosby, Stills & Nash\",\"Say \"\"when\"\"\",\"two\r\nlines\","
              "\"'=HYPERLINK(\"\"http://x\"\")\",-12,\"Say \"\"when\"\"  \",  9\r\n");
    // Without an escape the values are written as they are.
    EXPECT_EQ(write("@item\n%A,T%|%ALB,T%", {&hostile}),
              "Crosby, Stills & Nash|=HYPERLINK(\"http://x\")");
}

TEST_F(Document, TextsAreUtf8WhateverTheirSource)
{
    TMPEGAudioRecord r = test::sampleRecord(9);
    r.Title.assign("Caf\xE9 \x80");
    const TMPEGAudio& item = list.Add(r);
    // The template's own characters, a token Windows-1252 cannot hold, a
    // character code, and a file name cut inside a character by its width.
    EXPECT_EQ(write("@item\n\xE2\x86\x92 %T,T% %T,C,9,\xE2\x86\x92% %233%|%OD,L,8%|\n", {&item}),
              "\xE2\x86\x92 Caf\xC3\xA9 \xE2\x82\xAC %T,C,9,\xE2\x86\x92% \xC3\xA9|Liste f|\n");
    // A section of ASCII text only runs as a whole; its character code still
    // comes out as UTF-8.
    EXPECT_EQ(write("@item\n%T,T% %233%|%NL%", {&item}), "Caf\xC3\xA9 \xE2\x82\xAC \xC3\xA9|\r\n");
}

TEST_F(Document, FilePathRelativeFindsTheFileHere)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "cat/Disc/Sub");
    test::writeText(dir / "cat/Disc/Sub/song.mp3", "x");
    TMPEGAudioRecord r = test::sampleRecord(1);
    r.FileName.assign("disc\\SUB\\Song.mp3"); // letter case as a disc may show it
    const TMPEGAudio& here = list.Add(r);
    info.catalogueFolder = dir / "cat";
    const struct {
        std::filesystem::path output;
        const char* expected;
    } cases[] = {
        {dir / "out/list.html", "../cat/Disc/Sub/"},
        {dir / "cat/list.html", "Disc/Sub/"},
        {dir / "cat/Disc/Sub/list.html", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.string());
        info.output = c.output;
        EXPECT_EQ(write("@item\n[%FPR,T%]", {&here}), std::string("[") + c.expected + "]");
    }
}

TEST_F(Document, StreamsInChunksAndStopsWhenAsked)
{
    TMPEGAudioList many;
    for (int i = 0; i < 20000; ++i) many.Add(test::sampleRecord(i));
    const std::vector<const TMPEGAudio*> e(many.items().begin(), many.items().end());
    const TParsedTemplate p = parseDocTemplate("@item\n%A% %T% %FN%%NL%", "t");
    std::size_t pieces = 0, largest = 0, total = 0;
    std::atomic<std::size_t> done{0};
    TExportControl control;
    control.done = &done;
    EXPECT_EQ(writeDocument(
                  p.tmpl, e, info,
                  [&](std::string_view bytes) {
                      ++pieces;
                      largest = std::max(largest, bytes.size());
                      total += bytes.size();
                      return true;
                  },
                  control),
              TExportStatus::Written);
    EXPECT_EQ(total, 20000u * (30 + 1 + 30 + 1 + 40 + 2));
    EXPECT_GT(pieces, 20u);
    EXPECT_LT(largest, 80u * 1024);
    EXPECT_EQ(done.load(), 20000u);

    const std::atomic<bool> cancel{true};
    control.cancel = &cancel;
    EXPECT_EQ(writeDocument(
                  p.tmpl, e, info, [](std::string_view) { return true; }, control),
              TExportStatus::Cancelled);
    EXPECT_EQ(writeDocument(p.tmpl, e, info, [](std::string_view) { return false; }),
              TExportStatus::OutputFailed);
}

// Entries held in memory, handed out on one thread or on several, and
// failing to read from a position on when asked to.
class TSharedSource final : public TEntrySource {
public:
    TSharedSource(std::vector<const TMPEGAudio*> entries, bool concurrent,
                  std::size_t unreadableFrom = SIZE_MAX)
        : m_entries(std::move(entries)), m_concurrent(concurrent), m_unreadableFrom(unreadableFrom)
    {
    }
    std::size_t size() const override { return m_entries.size(); }
    bool visitsConcurrently() const override { return m_concurrent; }
    bool visit(std::span<const std::uint32_t> positions,
               const std::function<bool(const TMPEGAudio&)>& visit) override
    {
        for (const std::uint32_t i : positions)
            if (i >= m_unreadableFrom || !visit(*m_entries[i])) return false;
        return true;
    }

private:
    std::vector<const TMPEGAudio*> m_entries;
    bool m_concurrent;
    std::size_t m_unreadableFrom;
};

// Written on several threads, a chunk at a time, a document is the one a
// single thread writes: groups that begin and end inside chunks and across
// them, a group whose footer names its first entry from chunks before.
TEST_F(Document, WrittenOnSeveralThreadsAsOnOne)
{
    TMPEGAudioList many;
    // Labels interleaved as discs listed in turns: long runs, single
    // entries, a disc that comes back after thousands of others.
    for (int i = 0; i < 7000; ++i) {
        const char* label = i % 7 == 3 ? "CD2" : i < 2500 ? "CD1" : i % 500 == 0 ? "CD4" : "CD3";
        many.Add(test::sampleRecord(i, label));
    }
    const std::vector<const TMPEGAudio*> e(many.items().begin(), many.items().end());
    const char* const templates[] = {
        "@item\n%N%,%A,T%,%T,T%,%D%,%FN,T%\n",
        ("@group %VL%\n@header\n%FC% %GC% %DSF%\n@group-header\n[%GNo% %GLB% %GFC% %GDF% %A%]\n"
         "@item\n%N% %GFN% %A% %T%\n@group-footer\n{%GFCC% %GLM% %T% %N%}\n@footer\nend\n"),
        "@group %Y%\n@group-header\n<%Y%>\n@item\n%GFN%/%GFC%\n@group-footer\n</%Y% %A%>\n",
    };
    for (const char* const text : templates) {
        SCOPED_TRACE(text);
        const TParsedTemplate p = parseDocTemplate(text, "t");
        std::string one, several;
        TSharedSource alone(e, false), shared(e, true);
        const auto into = [](std::string& s) {
            return [&s](std::string_view bytes) {
                s += bytes;
                return true;
            };
        };
        std::atomic<std::size_t> done{0};
        TExportControl control;
        control.done = &done;
        ASSERT_EQ(writeDocument(p.tmpl, alone, info, into(one)), TExportStatus::Written);
        ASSERT_EQ(writeDocument(p.tmpl, shared, info, into(several), control),
                  TExportStatus::Written);
        EXPECT_GT(one.size(), 7000u);
        EXPECT_TRUE(one == several);
        EXPECT_EQ(done.load(), e.size());
        // An entry that cannot be read ends the document, on any thread.
        for (const std::size_t from : {0u, 1500u, 6999u}) {
            TSharedSource failing(e, true, from);
            EXPECT_EQ(writeDocument(p.tmpl, failing, info, [](std::string_view) { return true; }),
                      TExportStatus::OutputFailed);
        }
    }
}

TEST_F(Document, TextEscapeKeepsControlCharactersFromTheDocument)
{
    TMPEGAudioRecord r = test::sampleRecord(9);
    r.Artist.assign("\x1B]0;owned\x07\x1B[2J");
    r.Title.assign("tab\there\r\nnext");
    r.Album.assign("c1 \x81 del \x7F");
    const TMPEGAudio& hostile = list.Add(r);
    // The template's own tabs, line breaks and character codes stay.
    EXPECT_EQ(write("@escape text\n@item\n%A,T%\t|%T,T%|%ALB,T%|%TB%%27%%NL%", {&hostile}),
              "\xEF\xBF\xBD]0;owned\xEF\xBF\xBD\xEF\xBF\xBD[2J\t|tab here  next|"
              "c1 \xEF\xBF\xBD del \xEF\xBF\xBD|\t\x1B\r\n");
    // The built-in plain-text list writes every value so.
    const TLoadedTemplate text = loadTemplate("text", {});
    ASSERT_TRUE(text.ok());
    std::string doc;
    ASSERT_EQ(writeDocument(text.tmpl, {&hostile}, info,
                            [&doc](std::string_view bytes) {
                                doc += bytes;
                                return true;
                            }),
              TExportStatus::Written);
    EXPECT_EQ(doc.find('\x1B'), std::string::npos);
    EXPECT_EQ(doc.find('\x07'), std::string::npos);
    EXPECT_NE(doc.find("\xEF\xBF\xBD]0;owned"), std::string::npos);
}

TEST_F(Document, CsvQuotesFieldsThatASemicolonWouldSplit)
{
    TMPEGAudioRecord r = test::sampleRecord(9);
    r.Artist.assign("x;=1+1");
    r.Title.assign("a;b");
    r.Album.assign("=SUM(A1)");
    const TMPEGAudio& hostile = list.Add(r);
    EXPECT_EQ(write("@escape csv\n@item\n%A,T%,%T,T%,%ALB,T%,%Y,T%%NL%", {&hostile}),
              "\"x;=1+1\",\"a;b\",\"'=SUM(A1)\",1999\r\n");
}

// Thousands of the widest fields over one entry: the document goes out a
// chunk at a time as it is made, never a section whole.
TEST_F(Document, WideFieldsGoOutInBoundedPieces)
{
    std::string tmpl = "@escape html\n@item\n";
    for (int i = 0; i < 300; ++i) tmpl += "%T,L,65535%";
    const TParsedTemplate p = parseDocTemplate(tmpl, "wide");
    ASSERT_TRUE(p.ok());
    const std::vector<const TMPEGAudio*> one = {list.items()[0]};
    std::size_t largest = 0, total = 0;
    EXPECT_EQ(writeDocument(p.tmpl, one, info,
                            [&](std::string_view bytes) {
                                largest = std::max(largest, bytes.size());
                                total += bytes.size();
                                return true;
                            }),
              TExportStatus::Written);
    EXPECT_EQ(total, 300u * 65535u);
    EXPECT_LE(largest, 64u * 1024 + 65535u);
}

// Group keys of any length still tell groups apart, and keep the order of
// their bytes where they differ early.
TEST_F(Document, LongGroupKeysStillGroup)
{
    std::string wide;
    for (int i = 0; i < 50; ++i) wide += "%FC,L,65535%";
    EXPECT_EQ(lines(write("@group %VL%" + wide + "\n@group-header\n%VL,T%:\n@item\n %T,T%\n")),
              "CD1: Waterloo SOSCD2: Untagged Radio Ga GaCD3: Innuendo");

    // The labels tell the groups apart only after 600 bytes.
    const std::string doc = lines(write("@group %FC,R,600,.%%VL%" + wide +
                                        "\n@header\n%GC,T%\n@group-header\n#%VL,T%:\n@item\n"
                                        " %T,T%\n"));
    std::vector<std::string> groups;
    for (std::size_t p = doc.find('#'); p != std::string::npos;) {
        const std::size_t next = doc.find('#', p + 1);
        groups.push_back(doc.substr(p + 1, next == std::string::npos ? next : next - p - 1));
        p = next;
    }
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(doc.substr(0, 2), "3#");
    EXPECT_EQ(groups, (std::vector<std::string>{"CD1: Waterloo SOS", "CD2: Untagged Radio Ga Ga",
                                                "CD3: Innuendo"}));
}

// However many groups there are and however their entries are spread over
// the list, groups follow the bytes of their keys and keep their entries in
// list order.
TEST_F(Document, GroupsFollowTheirKeysWhateverTheirNumber)
{
    for (const int groups : {3, 5000}) {
        SCOPED_TRACE(groups);
        TMPEGAudioList many;
        std::map<std::string, std::string> expected;
        // Runs of two entries with one key, every key coming back once later.
        for (int i = 0; i < 4 * groups; ++i) {
            const std::string key = "K" + std::to_string(i / 2 * 7919 % groups);
            TMPEGAudioRecord r = test::sampleRecord(i, key.c_str());
            r.Title.assign(std::to_string(i));
            many.Add(r);
            expected[key] += std::to_string(i) + ",";
        }
        std::string want;
        for (const auto& [key, titles] : expected) want += "#" + key + ":" + titles;
        EXPECT_EQ(lines(write("@group %VL%\n@group-header\n#%VL,T%:\n@item\n%T,T%,\n",
                              {many.items().begin(), many.items().end()})),
                  want);
    }
}

// Sums over the whole list wherever a document asks for them, with or
// without groups.
TEST_F(Document, SumsAreThereInAnySection)
{
    // Each row alone in the footer, the only place it is asked for.
    const struct {
        const char* row;
        const char* value;
    } rows[] = {
        {"DS", "8109"},        {"DSC", "8,109"}, {"DSF", "2:15:09"}, {"LS", "10195840"},
        {"LSC", "10,195,840"}, {"LMS", "9.7"},   {"GD", ""},         {"GL", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(lines(write(std::string("@item\n.\n@footer\n%") + r.row + ",T%")),
                  std::string(".....") + r.value);
    }
    // Without groups the list is the one group, its sums the list's.
    EXPECT_EQ(lines(write("@item\n%GD,T%/%GL,T%;")),
              "8109/10195840;8109/10195840;8109/10195840;8109/10195840;8109/10195840;");
    EXPECT_EQ(lines(write("@group %VL%\n@item\n.\n@footer\n%DS,T%")), ".....8109");
}

// Entries by pointer, counting how often the writer asks for each.
class TCountingSource final : public TEntrySource {
public:
    explicit TCountingSource(std::vector<const TMPEGAudio*> entries)
        : m_entries(std::move(entries)), reads(m_entries.size(), 0)
    {
    }
    std::size_t size() const override { return m_entries.size(); }
    bool visit(std::span<const std::uint32_t> positions,
               const std::function<bool(const TMPEGAudio&)>& visit) override
    {
        for (const std::uint32_t i : positions) {
            ++reads[i];
            if (!visit(*m_entries[i])) return false;
        }
        return true;
    }

private:
    std::vector<const TMPEGAudio*> m_entries;

public:
    std::vector<int> reads;
};

// A source may read its entries from a file each time: the artist count
// comes from the pass that the groups or the sums take anyway, and takes a
// pass of its own only when there is none.
TEST_F(Document, ArtistCountTakesNoPassOfItsOwnBesideAnother)
{
    const struct {
        const char* tmpl;
        const char* doc;
        int reads; // of an entry whose artist is its own
    } cases[] = {
        {"@group %VL%\n@header\n%AC,T% %AW,T%|\n@item\n.", "3 artists|.....", 2},
        {"@item\n.\n@footer\n%DS,T% %AC,T%", ".....8109 3", 2},
        {"@group %VL%%AC%\n@group-header\n%GFC,T%\n@item\n%AC,T%;", "23;3;23;3;13;", 3},
        {"@item\n%AC,T%;", "3;3;3;3;3;", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpl);
        const TParsedTemplate p = parseDocTemplate(c.tmpl, "Artists");
        ASSERT_TRUE(p.ok());
        TCountingSource source(entries());
        std::string doc;
        EXPECT_EQ(writeDocument(p.tmpl, source, info,
                                [&doc](std::string_view bytes) {
                                    doc += bytes;
                                    return true;
                                }),
                  TExportStatus::Written);
        EXPECT_EQ(lines(doc), c.doc);
        // Entries whose artists meet another's are read once more to tell them apart.
        EXPECT_EQ(*std::min_element(source.reads.begin(), source.reads.end()), c.reads);
    }
}

// The file's date in ISO form from its packed fields; a packed value that
// holds no real date or time reads as the zero date does.
TEST_F(Document, FileDateIsoOfEveryPackedValue)
{
    const auto packed = [](int year, int month, int day, int hour, int minute, int halfSecond) {
        return static_cast<std::uint32_t>((year - 1980) << 25 | month << 21 | day << 16 |
                                          hour << 11 | minute << 5 | halfSecond);
    };
    const struct {
        std::uint32_t fileDate;
        const char* iso;
    } cases[] = {
        {packed(2001, 5, 17, 13, 4, 10), "2001-05-17"},
        {packed(1980, 1, 1, 0, 0, 0), "1980-01-01"},
        {packed(2107, 12, 31, 23, 59, 29), "2107-12-31"},
        {packed(2000, 2, 29, 12, 0, 0), "2000-02-29"},
        {0, "1899-12-30"},
        {packed(2001, 2, 29, 0, 0, 0), "1899-12-30"},
        {packed(2001, 13, 1, 0, 0, 0), "1899-12-30"},
        {packed(2001, 0, 1, 0, 0, 0), "1899-12-30"},
        {packed(2001, 5, 0, 0, 0, 0), "1899-12-30"},
        {packed(2001, 5, 17, 24, 0, 0), "1899-12-30"},
        {packed(2001, 5, 17, 0, 60, 0), "1899-12-30"},
        {packed(2001, 5, 17, 0, 0, 30), "1899-12-30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iso);
        TMPEGAudio item;
        item.Record = test::sampleRecord(0);
        item.Record.FileDate = c.fileDate;
        EXPECT_EQ(write("@item\n%FDI,T%", {&item}), c.iso);
    }
}

TEST(KeptFiles, CataloguesAndAudioAreKeptOtherFilesNot)
{
    test::TempDir dir;
    test::Bytes frames;
    for (int i = 0; i < 3; ++i) {
        const test::Bytes header = {0xFF, 0xFB, 0x90, 0x00};
        frames.insert(frames.end(), header.begin(), header.end());
        frames.resize(frames.size() + 413, 0);
    }
    const struct {
        const char* name;
        std::string_view head;
        const char* kind;
    } cases[] = {
        {"cat.txt", "\x07MP3DATA and then some bytes", "a catalogue"},
        {"x.html", "\x07mp3data in any case", "a catalogue"},
        {"t.csv", std::string_view("ID3\x03\0\0\0\0\x10\0rest", 14), "an audio file"},
        {"o.txt", "OggS\0\x02", "an audio file"},
        {"f.txt", "fLaC\0\0\0\x22", "an audio file"},
        {"w.txt", std::string_view("RIFF\x24\0\0\0WAVEfmt ", 16), "an audio file"},
        {"m.txt",
         std::string_view("\0\0\0\x20"
                          "ftypM4A ",
                          12),
         "an audio file"},
        {"page.html", "<!DOCTYPE html>", ""},
        {"empty.txt", "", ""},
        {"id3-ish.txt", "ID3 is a tag format", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeAll(dir / c.name, test::Bytes(c.head.begin(), c.head.end()));
        EXPECT_EQ(keptFileKind(dir / c.name), c.kind);
    }
    test::writeAll(dir / "song.txt", frames);
    EXPECT_EQ(keptFileKind(dir / "song.txt"), "an audio file");
    EXPECT_EQ(keptFileKind(dir / "missing.txt"), "");
    EXPECT_EQ(keptFileKind(dir.path()), "");
}
