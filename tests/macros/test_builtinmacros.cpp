/*
 * Checks the built-in macro value functions, the date pattern formatter, the built-in macro
 * catalogue and whole-template expansion through ExpandMacros against fixed expected strings. The
 * ValueFunctions fixture resets the program-wide format settings around each test, because several
 * tests change separators or date patterns that expansion reads. Row tests go through expectRows,
 * which builds a fresh entry with default artist and title texts, lets a per-case function fill
 * record fields, and compares the expansion. System rows install a fixed clock with setMacroClock
 * and hand back the real clock by passing nullptr.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "macros/builtinmacros.h"
#include "macros/macrodefs.h"

using namespace qnlv;

namespace {

// Every test starts from the core's default formats and leaves them so.
class ValueFunctions : public ::testing::Test {
protected:
    void SetUp() override { FormatSettings() = TFormatSettings{}; }
    void TearDown() override { FormatSettings() = TFormatSettings{}; }
};

// Only the fields these value functions read are set; the cast keeps 65535, the largest duration
// the record holds.
TMPEGAudio itemWith(int duration, std::int32_t length, std::string_view fileName = "")
{
    TMPEGAudio item;
    item.Record.Duration = static_cast<std::uint16_t>(duration);
    item.Record.FileLength = length;
    item.Record.FileName.assign(fileName);
    return item;
}

// Callers pass only valid dates and times, since the result of TryEncodeDateTime is dereferenced
// directly.
TDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return *TryEncodeDateTime({y, mo, d, h, mi, s, 0});
}

} // namespace

// Hours are dropped and only minutes within the hour and seconds remain: 3725 s is 1 h 2 min 5 s,
// giving "2:05", and 65535 s is 18 h 12 min 15 s, giving "12:15". The separator comes from
// TimeSeparator.
TEST_F(ValueFunctions, DurationFormDropsTheHours)
{
    EXPECT_EQ(macrofn::DurationForm(itemWith(245, 0)), "4:05");
    EXPECT_EQ(macrofn::DurationForm(itemWith(3725, 0)), "2:05");
    EXPECT_EQ(macrofn::DurationForm(itemWith(0, 0)), "0:00");
    EXPECT_EQ(macrofn::DurationForm(itemWith(65535, 0)), "12:15");
    FormatSettings().TimeSeparator = ".";
    EXPECT_EQ(macrofn::DurationForm(itemWith(245, 0)), "4.05");
}

// Bytes are divided by 1048576 and right-aligned in 20 characters: "4.0" takes 3, leaving 17
// spaces. INT32_MAX is just under 2048 MB and rounds up to "2048.0", and negative lengths keep
// their sign. No thousands separator is inserted even when one is set.
TEST_F(ValueFunctions, LengthMBIsTwentyWideWithOneDecimal)
{
    EXPECT_EQ(macrofn::LengthMB(itemWith(0, 4 * 1048576)), std::string(17, ' ') + "4.0");
    EXPECT_EQ(macrofn::LengthMB(itemWith(0, 1536)), std::string(17, ' ') + "0.0");
    // A quarter megabyte is an exact half at one decimal: away from zero.
    EXPECT_EQ(macrofn::LengthMB(itemWith(0, 262144)), std::string(17, ' ') + "0.3");
    EXPECT_EQ(macrofn::LengthMB(itemWith(0, INT32_MAX)), std::string(14, ' ') + "2048.0");
    EXPECT_EQ(macrofn::LengthMB(itemWith(0, -3 * 1048576)), std::string(16, ' ') + "-3.0");
    FormatSettings().DecimalSeparator = ",";
    FormatSettings().ThousandSeparator = ".";
    EXPECT_EQ(macrofn::LengthMB(itemWith(0, INT32_MAX)), std::string(14, ' ') + "2048,0");
}

// A path ending in a backslash gives an empty name, and spaces around the name are kept.
TEST_F(ValueFunctions, FileNameIsTheTextAfterTheLastBackslashOrColon)
{
    EXPECT_EQ(macrofn::FileName(itemWith(0, 0, "D:\\Music\\CD 1\\Song.mp3")), "Song.mp3");
    EXPECT_EQ(macrofn::FileName(itemWith(0, 0, "D:Song.mp3")), "Song.mp3");
    EXPECT_EQ(macrofn::FileName(itemWith(0, 0, "Song.mp3")), "Song.mp3");
    EXPECT_EQ(macrofn::FileName(itemWith(0, 0, "D:\\Music\\")), "");
    EXPECT_EQ(macrofn::FileName(itemWith(0, 0, "  Song.mp3  ")), "  Song.mp3  "); // untrimmed
}

// Doubled letters pad to two digits and single ones do not, except that a single y still gives a
// two-digit year; n stands for minutes. Text in single or double quotes is copied, an unclosed
// quote runs to the end, and upper-case or other letters pass through unchanged.
TEST(FormatDateTime, PatternsByTheirLetters)
{
    const TDateTime t = at(2001, 5, 7, 9, 3, 4);
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"yyyy-mm-dd", "2001-05-07"},
        {"d/m/yy", "7/5/01"},
        {"dd.mm.yyyy", "07.05.2001"},
        {"y", "01"},
        {"hh:nn:ss", "09:03:04"},
        {"h:n:s", "9:3:4"},
        {"yyyymmddhhnnss", "20010507090304"},
        {"'day' d", "day 7"},
        {"\"d\"d", "d7"},
        {"dd 'unclosed", "07 unclosed"},
        {"D M Y x", "D M Y x"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(formatDateTime(c.pattern, t), c.expected);
    }
    // A value of 0, and NaN too, formats as the base date at midnight.
    EXPECT_EQ(formatDateTime("yyyymmddhhnnss", 0), "18991230000000");
    EXPECT_EQ(formatDateTime("yyyy-mm-dd", std::nan("")), "1899-12-30");
}

// The zero-based index decides each row's kind: 0 to 39 item, 40 to 42 system, 43 to 47 no-exec,
// and 48 onwards list rows. Only the first 43 rows carry a handler and only the first 48 have a
// fixed category. The second table spot-checks rows by one-based number, so names, aliases and
// texts must match byte for byte; rows 66 and 67 share the alias GLK.
TEST(BuiltinCatalogue, RowsInTheirOrder)
{
    const TMacroDefinitions& t = MacroDefinitions();
    ASSERT_EQ(t.Count(), 81);
    EXPECT_EQ(t.Delimiter, '%');
    for (int i = 0; i < t.Count(); ++i) {
        SCOPED_TRACE(i + 1);
        const TMacro& m = t.Items(i);
        const TMacroKind kind = i < 40 ? mkItem : i < 43 ? mkSystem : i < 48 ? mkNoExec : mkList;
        EXPECT_EQ(m.Kind, kind);
        EXPECT_EQ(m.LetterCase, 'N');
        EXPECT_TRUE(m.Template.empty());
        // Handler index 0 means the row has no function attached.
        EXPECT_EQ(m.Handler.index() != 0, i < 43);
        if (i < 48) {
            EXPECT_EQ(m.Category, i < 40 ? "Mpeg audio file" : i < 43 ? "System" : "Special");
        }
    }
    const struct {
        int row;
        const char* name;
        const char* alias;
        int width;
        char align;
        const char* category;
        const char* description;
    } rows[] = {
        {1, "FileName", "FN", 40, 'L', "Mpeg audio file", "Mpeg audio file name"},
        {7, "FileDateTimeForSort", "FDTFS", 14, 'L', "Mpeg audio file",
         "File Date time formated for sorting (yyyymmddhhmmss)."},
        {21, "DurationForm", "DF", 8, 'R', "Mpeg audio file", "Duration (formated as MM:SS)"},
        {38, "Original*", "O*", 3, 'L', "Mpeg audio file", "Original ('*'/' ')"},
        {40, "Stereo", "S", 6, 'L', "Mpeg audio file", "Stereo mode ('Stereo'/'Mono')"},
        {41, "ProgramVersion", "PV", 13, 'L', "System", "Program version number"},
        {43, "CurrentTime", "CT", 8, 'R', "System", "Current system time"},
        {47, "nnn", "nnn", 1, 'L', "Special", "Character ASCII code (enter decimal value)"},
        {48, "", "", 1, 'L', "Special", "Percent sign (%)"},
        {49, "FilePathRelative", "FPR", 40, 'L', "List data",
         "MPEG audio file path relative to output document (without file name)"},
        {61, "GroupDurationMnutes", "GDM", 7, 'R', "GroupData",
         "Total duration in minutes for group"},
        {66, "GroupLengthKB", "GLK", 9, 'R', "Group Data", "Total length in KB for group"},
        {67, "GroupLengthKBComma", "GLK", 11, 'R', "Group Data",
         "Total length in KB for group, thousands comma separated"},
        {70, "DurationSumComma", "DSC", 10, 'R', "List data",
         "Total duration in seconds for whole list,thousands comma separated"},
        {81, "TemplateName", "TN", 40, 'L', "Output document", "Template name"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        const TMacro& m = t.Items(r.row - 1);
        EXPECT_EQ(m.Name, r.name);
        EXPECT_EQ(m.Alias, r.alias);
        EXPECT_EQ(m.Width, r.width);
        EXPECT_EQ(m.Align, r.align);
        EXPECT_EQ(m.Category, r.category);
        EXPECT_EQ(m.Description, r.description);
    }
}

namespace {

// setup may be nullptr to keep the record as constructed, which lets the default artist and title
// show through.
struct RowCase {
    const char* tmpl;
    const char* expected;
    void (*setup)(TMPEGAudioRecord&);
};

// Each case builds a new item so that fields set by one case cannot leak into the next.
void expectRows(std::initializer_list<RowCase> cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpl);
        TMPEGAudio item;
        item.DefaultArtist.assign("Unknown Artist");
        item.DefaultTitle.assign("Unknown Title");
        if (c.setup) c.setup(item.Record);
        EXPECT_EQ(ExpandMacros(item, c.tmpl), c.expected);
    }
}

void dated(TMPEGAudioRecord& r)
{
    r.FileDate = DateTimeToFileDate(at(2001, 5, 7, 9, 3, 4));
}

TDateTime fixedNow()
{
    return at(2024, 3, 5, 23, 59, 58);
}

} // namespace

// A bare %X% pads to the row's width and ",T" trims that padding. EA and ET split the file name at
// its first dash and drop the last extension, and a dash only in the folder gives two empty parts.
// The volume label loses a drive prefix and is cut to 11 characters. Out-of-range genres read
// "Unknown". LK truncates 1536/1024 = 1.5 to 1 while LKC rounds it to 2, and DM turns 65535/60 =
// 1092.25 into "1,092.3".
TEST_F(ValueFunctions, ItemRows)
{
    expectRows({
        {"%FN,T%|%FP,T%", "Artist - Song.name.mp3|D:\\Music\\",
         [](auto& r) { r.FileName.assign("D:\\Music\\Artist - Song.name.mp3"); }},
        {"%fn,T%|%FN,T%|%FileName,T%", "a.mp3|a.mp3|a.mp3",
         [](auto& r) { r.FileName.assign("C:a.mp3"); }},
        {"%EA,T%|%ET,T%", "Artist|Song.name",
         [](auto& r) { r.FileName.assign("D:\\Music\\Artist - Song.name.mp3"); }},
        {"%EA,T%|%ET,T%", "A|B-C", [](auto& r) { r.FileName.assign("A-B-C"); }},
        {"[%EA%]|%ET,T%", "[                              ]|",
         [](auto& r) { r.FileName.assign("D:\\Music-Old\\Song.mp3"); }},
        {"%VL%|%VL,T%", "CD1        |CD1", [](auto& r) { r.VolumeLabel.assign("CD1"); }},
        {"%VL,T%", "DISC", [](auto& r) { r.VolumeLabel.assign("E:\\DISC"); }},
        {"%VL%", "ABCDEFGHIJK", [](auto& r) { r.VolumeLabel.assign("ABCDEFGHIJKLMN"); }},
        {"%T,T%|%A,T%", "Unknown Title|Unknown Artist", nullptr},
        {"%T,T%|%A,T%", "t|a",
         [](auto& r) {
             r.Title.assign("t");
             r.Artist.assign("a");
         }},
        {"%ALB,T%|%Y%|%CMNT,T%", "Alb|1999|Note",
         [](auto& r) {
             r.Album.assign("Alb");
             r.Year.assign("1999");
             r.Comment.assign("Note");
         }},
        {"%Genre%|%GNR%", "Unknown                  |255", [](auto& r) { r.Genre = 255; }},
        {"%G,T%|%G,T%", "Blues|Blues", [](auto& r) { r.Genre = 0; }},
        {"%G,T%", "Hard Rock", [](auto& r) { r.Genre = 79; }},
        {"%G,T%", "Unknown", [](auto& r) { r.Genre = 80; }},
        {"%TR%", "  7", [](auto& r) { r.Track = 7; }},
        {"%D,T%|%DF,T%|%DM,T%|%DMC,T%", "245|4:05|4.1|4.1", [](auto& r) { r.Duration = 245; }},
        {"%DF,T%|%DC,T%|%DC%|%D%", "2:05|3,725|     3,725|    3725",
         [](auto& r) { r.Duration = 3725; }},
        {"%DM,T%|%DF%", "1,092.3|   12:15", [](auto& r) { r.Duration = 65535; }},
        {"%LK,T%|%LKC,T%|%L,T%", "1|2|1536", [](auto& r) { r.FileLength = 1536; }},
        {"%LM,T%|%LM%|%LC,T%", "4.0|      4.0|4,194,304",
         [](auto& r) { r.FileLength = 4 * 1048576; }},
        {"%LC,T%|%LKC,T%|%LK,T%|%LM,T%", "2,147,483,647|2,097,152|2097151|2048.0",
         [](auto& r) { r.FileLength = INT32_MAX; }},
        {"%L,T%|%LK,T%|%LC,T%", "-1536|-1|-1,536", [](auto& r) { r.FileLength = -1536; }},
        {"%SRK,T%|%SR%", "44.1|44100", [](auto& r) { r.SampleRate = 44100; }},
        {"%SRK%", " 8.0", [](auto& r) { r.SampleRate = 8000; }},
        {"%SRK%", "44.2", [](auto& r) { r.SampleRate = 44150; }},
        {"%BR%", "128", [](auto& r) { r.BitRate = 128; }},
        {"%V%|%LY%|%LYN%|%M%|%S%", "1.0|III|3|Joint-Stereo|Stereo",
         [](auto& r) {
             // Version 1, layer 3 and mode 1 read as "1.0", "III" and "Joint-Stereo".
             r.Version = 1;
             r.Layer = 3;
             r.Mode = 1;
         }},
        {"%V,T%|%LY,T%|%LYN%|%M,T%|%S%", "Unknown|Unknown|9|Unknown|Stereo",
         [](auto& r) {
             // Unknown codes read "Unknown", LYN prints the raw layer number, and S stays "Stereo"
             // for any mode other than 3.
             r.Version = 9;
             r.Layer = 9;
             r.Mode = 9;
         }},
        {"%M,T%|%S%", "Single-Channel|Mono  ", [](auto& r) { r.Mode = 3; }},
        {"[%EP*,T%]|[%EP*%]|[%O*%]|[%C*%]|%EP%|%C%|%O%", "[]|[ ]|[   ]|[ ]|No |No |No ", nullptr},
        {"%EP*%|%C*%|%O*%|%EP%|%C%|%O%", "*|*|*  |Yes|Yes|Yes",
         [](auto& r) {
             r.ErrorProtection = 1;
             r.Copyright = 2;
             r.Original = 1;
         }},
        {"%FDTFS%|%FD%|%FT%", "18991230000000|1899-12-30|00:00:00   ", nullptr},
        {"%FDTFS%", "18991230000000", [](auto& r) { r.FileDate = 0xFFFFFFFF; }},
        {"%FDTFS%|%FD%|%FT,T%", "20010507090304|2001-05-07|09:03:04", dated},
    });
}

// The list's FILE NAME column and the rows that take a stored path apart.
TEST_F(ValueFunctions, FileNameAndFolderOfStoredPaths)
{
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
        const char* artistAndTitle; // %EA% and %ET%
    };
    // Without a backslash only the slash separates, so the colon of "/srv/a:b" belongs to the
    // folder name.
    const Case cases[] = {
        {"/srv/music/Artist - Song.mp3", "Artist - Song.mp3", "/srv/music/", "Artist|Song"},
        {"/Song.mp3", "Song.mp3", "/", "|"},
        {"/srv/music/", "", "/srv/music/", "|"},
        // A colon is a character of a POSIX name.
        {"/srv/a:b/Live: Encore - Two.mp3", "Live: Encore - Two.mp3", "/srv/a:b/",
         "Live: Encore|Two"},
        // With a backslash anywhere, only backslashes and colons separate.
        {"D:\\Music\\Artist - Song.mp3", "Artist - Song.mp3", "D:\\Music\\", "Artist|Song"},
        {"/srv\\odd/a.mp3", "odd/a.mp3", "/srv\\", "|"},
        {"D:/Music/a.mp3", "/Music/a.mp3", "D:", "|"},
        {"music/a.mp3", "music/a.mp3", "", "|"},
    };
    // FileName and the %FN% row must agree on every path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TMPEGAudio item = itemWith(0, 0, c.path);
        EXPECT_EQ(macrofn::FileName(item), c.name);
        EXPECT_EQ(ExpandMacros(item, "%FN,T%|%FP,T%|%EA,T%|%ET,T%"),
                  std::string(c.name) + "|" + c.folder + "|" + c.artistAndTitle);
    }
}

// The positional settings give a decimal comma, a thousands point, a time point and new date and
// time patterns, so 3725 s reads as "3.725", 62.08 minutes as "62,1", and FD and FT pad to widths
// 10 and 11.
TEST_F(ValueFunctions, RowsFollowTheFormatSettings)
{
    FormatSettings() = {",", ".", ".", "d/m/yy", "h.n"};
    expectRows({
        {"%DC,T%|%DM,T%|%DF%", "3.725|62,1|    2.05", [](auto& r) { r.Duration = 3725; }},
        {"%LM,T%|%SRK%", "4,0|44,1",
         [](auto& r) {
             r.FileLength = 4 * 1048576;
             r.SampleRate = 44100;
         }},
        {"%FD%|%FT%", "7/5/01    |9.3        ", dated},
    });
    // With an empty thousands separator, digits are not grouped at all.
    FormatSettings().ThousandSeparator = "";
    expectRows({{"%LC,T%", "4194304", [](auto& r) { r.FileLength = 4 * 1048576; }}});
}

// With a fixed clock, CD pads the short date to width 10 and CT cuts a ten-character date to its
// first eight characters unless ",T" is given. System rows expand even with a null item.
TEST_F(ValueFunctions, SystemRows)
{
    setMacroClock(fixedNow);
    expectRows({
        {"[%PV%]", "[Sonavex 1.7.4]", nullptr},
        {"[%CD%]|[%CT%]|[%CT,T%]", "[2024-03-05]|[2024-03-]|[2024-03-05]", nullptr},
    });
    FormatSettings().ShortDateFormat = "d/m/yyyy";
    EXPECT_EQ(ExpandMacros(nullptr, "[%CD%]|[%CT%]"), "[  5/3/2024]|[5/3/2024]");
    // Passing nullptr restores the real clock, so the last check compares against macroNow instead
    // of a fixed text.
    setMacroClock(nullptr);
    EXPECT_EQ(ExpandMacros(nullptr, "%CD,T%"), formatDateTime("d/m/yyyy", macroNow()));
}
