/*
 * Compares the compiled form of macro templates with the scanning expander, both as whole strings
 * and as the stream of text and value pieces sent to a sink. A settings guard swaps the
 * program-wide table encoding, format settings and macro clock for a test and restores them
 * afterwards. A seeded generator builds templates from known keys, malformed parameters and stray
 * delimiters, plus random entries, and runs them under three encodings. A hand-built table covers
 * row kinds the built-in one lacks, table-driven cases pin exact outputs and error texts, and
 * appendTo is checked to concatenate.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "macros/builtinmacros.h"
#include "macros/macrodefs.h"

using namespace qnlv;

namespace {

// Sets the table's encoding and the number formats for one test and puts
// them back after it, since both are program-wide.
class TSettingsGuard {
public:
    // The initializers save the current values before the body overwrites them. The fixed clock
    // makes both expanders see the same instant for date and time rows, even though they run one
    // after the other.
    TSettingsGuard(TTextEncoding encoding, TFormatSettings settings)
        : m_encoding(MacroDefinitions().Encoding), m_settings(FormatSettings())
    {
        MacroDefinitions().Encoding = encoding;
        FormatSettings() = std::move(settings);
        setMacroClock([] { return TDateTime(45000.5); });
    }
    // setMacroClock(nullptr) hands system rows back to the real clock.
    ~TSettingsGuard()
    {
        MacroDefinitions().Encoding = m_encoding;
        FormatSettings() = m_settings;
        setMacroClock(nullptr);
    }

private:
    TTextEncoding m_encoding;
    TFormatSettings m_settings;
};

// Both expansions of tmpl, as one string and piece by piece, must be the
// scanning expander's to the byte: values as values, the rest as text.
struct TRecorder final : TExpansionSink {
    std::string got;
    // Each piece is wrapped in tags, so "ab" sent as one piece differs from "a" and "b" sent
    // separately.
    void text(std::string_view t) override
    {
        got += "[t:";
        got += t;
        got += ']';
    }
    // The row number is recorded so that equal text produced by different rows still compares
    // unequal.
    void value(std::string_view v, int row) override
    {
        got += "[v" + std::to_string(row) + ':';
        got += v;
        got += ']';
    }
};

// The context is passed through to list rows. Both the joined string and the piece sequence must
// match.
void expectSame(const TMacroDefinitions& table, std::string_view tmpl, const TMPEGAudio* item,
                const void* context = nullptr)
{
    const TCompiledTemplate compiled = table.Compile(tmpl);
    EXPECT_EQ(compiled.run(item, context), table.ExpandByScanning(tmpl, item, context));
    TRecorder byScanning, byCompiled;
    table.ExpandByScanning(tmpl, item, context, byScanning);
    compiled.run(item, context, byCompiled);
    EXPECT_EQ(byCompiled.got, byScanning.got);
}

class TRandomTemplates {
public:
    explicit TRandomTemplates(unsigned seed) : m_rng(seed) {}

    // from must not be empty, since the upper bound is from.size() - 1.
    std::string pick(const std::vector<std::string>& from)
    {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(m_rng)];
    }
    // The range includes n itself, so upTo(1) yields 0 or 1.
    int upTo(int n) { return std::uniform_int_distribution<int>(0, n)(m_rng); }

    // Bytes of any value, the delimiter and the comma more often than chance.
    std::string bytes(int most)
    {
        std::string s;
        for (int i = upTo(most); i > 0; --i) {
            // Six equal outcomes: a comma one time in six, a space one time in six, and otherwise
            // a byte from 0 to 255.
            switch (upTo(5)) {
            case 0:
                s += ',';
                break;
            case 1:
                s += ' ';
                break;
            default:
                s += static_cast<char>(upTo(255));
            }
        }
        return s;
    }

    std::string key()
    {
        static const std::vector<std::string> keys = {
            "A",    "artist",      "T",     "title", "ALB",         "AL",  "Y",   "D",
            "FN",   "VL",          "FP",    "ET",    "EA",          "G",   "GNR", "TR",
            "DC",   "DM",          "DMC",   "DF",    "L",           "LC",  "LK",  "LKC",
            "LM",   "V",           "LY",    "LYN",   "SR",          "SRK", "BR",  "EP",
            "EP*",  "C",           "C*",    "O",     "O*",          "M",   "S",   "FD",
            "FT",   "FDTFS",       "CMNT",  "PV",    "CD",          "CT",  "NL",  "NewLine",
            "#",    "SoftNewLine", "TB",    "Tab",   "nnn",         "FC",  "GLK", "OD",
            "65",   "0",           "1.5",   "321",   "99999999999", "",    "XYZ", "filename",
            "  t ", "\xE9t\xE9",   "Stereo"};
        std::string k = pick(keys);
        // About one key in seven is replaced by up to four random bytes.
        if (upTo(6) == 0) k = bytes(4);
        return k;
    }

    std::string token(char delimiter)
    {
        static const std::vector<std::string> aligns = {"",  "L",     "R",   "C", "T",
                                                        "X", "right", " r ", "c", "t"};
        static const std::vector<std::string> widths = {
            "",      "0",     "1",          "5",           "12", "-1",  "-7",   "abc",
            "65535", "70000", "2147483647", "99999999999", "+3", "+-3", " 40 ", "3x"};
        static const std::vector<std::string> fills = {"", ".", "0", " x", "\xE9", "\x81", ","};
        static const std::vector<std::string> cases = {"", "u", "L", "c", "f", "N", "z", "upper"};
        std::string t(1, delimiter);
        t += key();
        // Gives 0 to 5 comma-separated parameters after the key: alignment, width, fill, letter
        // case, then random bytes.
        const int fields = upTo(5);
        if (fields >= 1) t += "," + pick(aligns);
        if (fields >= 2) t += "," + pick(widths);
        if (fields >= 3) t += "," + pick(fills);
        if (fields >= 4) t += "," + pick(cases);
        if (fields >= 5) t += "," + bytes(3);
        // A delimiter inside the parameters ends the token early.
        std::string body = t.substr(1);
        // Removing the delimiter, including any inside random key bytes, leaves exactly one
        // delimiter at each end of the token.
        std::erase(body, delimiter);
        return std::string(1, delimiter) + body + delimiter;
    }

    std::string tmpl(char delimiter)
    {
        std::string s;
        // upTo(8) gives 0 to 8, and the loop runs down to 0, so each template has 1 to 9 pieces.
        for (int i = upTo(8); i >= 0; --i) {
            // Case 0 adds literal bytes without the delimiter, case 1 adds a lone delimiter one
            // time in five, and the other four outcomes add a token.
            switch (upTo(5)) {
            case 0: {
                std::string lit = bytes(6);
                std::erase(lit, delimiter);
                s += lit;
                break;
            }
            case 1:
                if (upTo(4) == 0) s += delimiter; // a lone one, unmatched or pairing oddly
                break;
            default:
                s += token(delimiter);
            }
        }
        return s;
    }

    TMPEGAudio item()
    {
        TMPEGAudio item;
        item.Reset();
        auto& r = item.Record;
        r.Title.assign(bytes(30));
        r.Artist.assign(upTo(3) == 0 ? std::string() : bytes(30));
        r.Album.assign(bytes(30));
        r.Year.assign(pick({"1999", " 87 ", "", "19x9", bytes(4)}));
        r.Comment.assign(bytes(30));
        r.Genre = static_cast<std::uint8_t>(upTo(255));
        r.Track = static_cast<std::uint8_t>(upTo(255));
        r.FileLength = static_cast<std::int32_t>(m_rng());
        r.Duration = static_cast<std::uint16_t>(upTo(65535));
        r.SampleRate = static_cast<std::uint16_t>(upTo(65535));
        r.BitRate = static_cast<std::uint16_t>(upTo(500));
        r.Version = static_cast<std::uint8_t>(upTo(5));
        r.Layer = static_cast<std::uint8_t>(upTo(5));
        r.Mode = static_cast<std::uint8_t>(upTo(5));
        r.Copyright = static_cast<std::uint8_t>(upTo(2));
        r.Original = static_cast<std::uint8_t>(upTo(2));
        r.ErrorProtection = static_cast<std::uint8_t>(upTo(2));
        // The prefixes mix backslash, slash-and-colon and separator-free names before the random
        // tail.
        r.FileName.assign(pick({"D:\\Music\\A - B.c.mp3", "/home/x/y:z.mp3", "", "noslash"}) +
                          bytes(20));
        r.VolumeLabel.assign(pick({"CD1", "", "a\\b", "x:y"}) + bytes(5));
        r.FileDate = static_cast<std::uint32_t>(m_rng());
        item.DefaultArtist.assign(upTo(1) ? "Unknown artist" : "");
        item.DefaultTitle.assign(bytes(8));
        return item;
    }

private:
    std::mt19937 m_rng;
};

struct TEncodingCase {
    TEncodingId id;
    const char* name;
};

class CompiledTemplate : public ::testing::TestWithParam<TEncodingCase> {};

// Random templates over random entries: the compiled template and the
// scanning expander make the same bytes in the same pieces, in a code page
// of one byte a character, in UTF-8 and in a double-byte code page, under
// separators of more than one byte.
TEST_P(CompiledTemplate, MatchesTheScanningExpander)
{
    TFormatSettings settings;
    settings.DecimalSeparator = ",";
    // A two-byte thousands separator tests that separators longer than one byte pass through both
    // expanders unchanged.
    settings.ThousandSeparator = "\xC2\xA0";
    settings.TimeSeparator = "h";
    settings.ShortDateFormat = "dd.mm.yy";
    const TSettingsGuard guard(TTextEncoding(GetParam().id), settings);
    // The seed is fixed so failures repeat, and it differs per encoding so each run gets its own
    // sequence.
    TRandomTemplates random(0x5EED + static_cast<unsigned>(GetParam().id));
    for (int i = 0; i < 3000; ++i) {
        const std::string tmpl = random.tmpl('%');
        const TMPEGAudio item = random.item();
        SCOPED_TRACE(::testing::PrintToString(tmpl));
        expectSame(MacroDefinitions(), tmpl, &item);
        // Every tenth template also runs without an entry.
        if (i % 10 == 0) expectSame(MacroDefinitions(), tmpl, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, CompiledTemplate,
                         ::testing::Values(TEncodingCase{TEncodingId::Windows1252, "Windows1252"},
                                           TEncodingCase{TEncodingId::Utf8, "Utf8"},
                                           TEncodingCase{TEncodingId::Windows932, "Windows932"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows the built-in table lacks: list rows with and without a context,
// rows without their handler, template rows and their depth, another
// delimiter.
TEST(CompiledTemplateOwnTable, MatchesTheScanningExpander)
{
    TMacroDefinitions t;
    // Add takes name, alias, width, alignment, letter case, two texts, kind, an optional handler
    // and an optional template. Rows cover a handler of another kind than the row, rows with no
    // handler, a list row reading an int through the context, a template row that refers to
    // itself, and a kind value outside the named ones.
    t.Delimiter = '$';
    t.Add("I", "Item", 5, 'R', 'U', "", "", mkItem,
          TItemFunction([](const TMPEGAudio& i) { return "  " + i.GetTitle() + " "; }));
    t.Add("NI", "", 5, 'R', 'U', "", "", mkItem);
    t.Add("NS", "", 5, 'R', 'U', "", "", mkSystem);
    t.Add("NL2", "", 5, 'R', 'U', "", "", mkList);
    t.Add("W", "", 5, 'R', 'U', "", "", mkItem, TSystemFunction([] { return "x"; }));
    t.Add("LS", "", 5, 'C', 'N', "", "", mkList, TListFunction([](const void* list) {
              return std::to_string(*static_cast<const int*>(list));
          }));
    t.Add("TT", "", 3, 'T', 'N', "", "", mkTemplate, {}, "<$i,T$> $ls$");
    t.Add("Loop", "", 0, 'T', 'N', "", "", mkTemplate, {}, "x$loop$");
    t.Add("Bad", "", 3, 'L', 'N', "", "", static_cast<TMacroKind>(9));
    TMPEGAudio item;
    item.Record.Title.assign("Song");
    const int context = 42;
    // Under '$', "%i%" is plain text and "a$b" leaves an unterminated token.
    const char* templates[] = {
        "$i$|$ni$|$ns,R,30,.$|$nl2$|$w,T,,,L$|$ls$|$tt$|$tt,L,0$|$loop$|$bad,R,9$|$$|%i%|a$b",
        "$i,C,9,*,c$ $NI,l,40$ $ns$ $nl2,R,2$ $TT,R,12,-$ $loop,L,3$",
    };
    // Every combination of entry and context, present or absent, is tried.
    for (const char* tmpl : templates) {
        SCOPED_TRACE(tmpl);
        expectSame(t, tmpl, &item, &context);
        expectSame(t, tmpl, &item, nullptr);
        expectSame(t, tmpl, nullptr, &context);
        expectSame(t, tmpl, nullptr, nullptr);
    }
}

// What the compiled template fixes when it is made: the locale's separators
// in the numbers it reads itself, widths and alignments, and the error texts.
TEST(CompiledTemplateHiddenPaths, Table)
{
    TFormatSettings settings;
    settings.DecimalSeparator = ",";
    settings.ThousandSeparator = ".";
    settings.TimeSeparator = "'";
    const TSettingsGuard guard(TTextEncoding(TEncodingId::Windows1252), settings);
    TMPEGAudio item;
    item.Reset();
    item.Record.Title.assign("  Song ");
    item.Record.Duration = 3725;
    item.Record.FileLength = 1234567890;
    item.Record.SampleRate = 44150;
    item.Record.FileName.assign("D:\\Music\\Artist - Song.name.mp3");
    // LK gives 1234567890/1024 = 1205632.7 truncated, while LKC rounds it to 1.205.633, and LM
    // gives "1177,4" without grouping. The title is trimmed and padded to width 30. Centering
    // "Song" in 9 puts 2 fill characters left and 3 right, and a width of 2 keeps the left "So".
    // Widths of -1 or abc add no padding, while width 0, an empty alignment or an unknown
    // alignment keep width 30. A template ending after an open delimiter replaces the rest with
    // the error text, and unknown keys stay as literal text.
    struct {
        const char* tmpl;
        std::string expected;
    } const cases[] = {
        {"%DC,T%", "3.725"},
        {"%DM,T%|%DMC%", "62,1|     62,1"},
        {"%DF%", "    2'05"},
        {"%LC,T%|%LKC,T%|%LK,T%|%LM,T%", "1.234.567.890|1.205.633|1205632|1177,4"},
        {"%SRK%", "44,2"},
        {"%T%|", "Song                          |"},
        {"%T,R,8,.%|%T,C,9,-%|%T,C,4%|%T,R,2%", "....Song|--Song---|Song|So"},
        {"%T,L,-1%|%T,L,abc%|%T,,40%|%T,X,40,.%",
         "Song|Song|Song" + std::string(26, ' ') + "|Song" + std::string(26, '.')},
        {"%T,L,0,.,U%|%EA,T,,,L%|%ET,T,,,C%", "SONG" + std::string(26, '.') + "|artist|Song.Name"},
        {"%65,R,3,0%|%0%|%NL%|%#,R,4%|%#%|%TB,C,3,.%", "00A|\x01|\r\n|    ||.\t."},
        {"%nnn%|%XYZ,R,5%|%FC%|%%|%,R,5%", "NNNis NoExec Item!|%XYZ,R,5%|%FC%|%|%"},
        {"100% sure", "100<<<ERROR!!! No end of item definition!>>>"},
        {"a%b%c%d", "a%b%c<<<ERROR!!! No end of item definition!>>>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpl);
        const TCompiledTemplate compiled = CompileMacros(c.tmpl);
        EXPECT_EQ(compiled.run(&item), c.expected);
        // And again: nothing of one run stays in the next.
        EXPECT_EQ(compiled.run(&item), c.expected);
        // The scanning expander must produce the same fixed text.
        EXPECT_EQ(MacroDefinitions().ExpandByScanning(c.tmpl, &item), c.expected);
    }
}

// Keys of many entries go into one block, each the expansion of its entry.
TEST(CompiledTemplateHiddenPaths, AppendToAddsOneExpansionAfterAnother)
{
    // Each appendTo call adds one expansion after the existing contents without clearing the
    // block.
    const TCompiledTemplate compiled = CompileMacros("%T,T%;");
    TMPEGAudio a, b;
    a.Record.Title.assign("One");
    b.Record.Title.assign("Two");
    std::string block;
    compiled.appendTo(block, &a);
    compiled.appendTo(block, &b);
    EXPECT_EQ(block, "One;Two;");
}

} // namespace
