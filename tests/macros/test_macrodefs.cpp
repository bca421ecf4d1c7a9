/*
 * Checks how templates expand against a media item. A template holds %name,align,width,fill,case%
 * tokens. Each token is looked up either in the built-in table returned by MacroDefinitions() or
 * in a test's own TMacroDefinitions, and its value is laid out while the text around it is copied
 * unchanged. The helpers below build an item with a chosen title and run a table of
 * template/expected pairs through ExpandMacros. Later tests hand an expansion to a TExpansionSink,
 * and the OwnTable fixture adds rows of each kind to exercise lookup, row defaults, missing
 * handlers, self-reference and another delimiter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "macros/builtinmacros.h"
#include "macros/macrodefs.h"

using namespace qnlv;

namespace {

// Text emitted in place of an unterminated token; the cases append it to whatever came before the
// stray delimiter, so "100% sure" expands to "100" followed by this text.
const std::string kError = "<<<ERROR!!! No end of item definition!>>>";

// Builds an item with the given title and a fixed file name; tests that need other fields set them
// on the returned copy.
TMPEGAudio titled(std::string_view title)
{
    TMPEGAudio item;
    item.Record.Title.assign(title);
    item.Record.FileName.assign("D:\\Music\\Artist - Song.mp3");
    return item;
}

// Left-aligns text in a field of the given width by filling on the right, and resize also cuts
// longer text; pad("Song", 30) is Song plus 26 spaces, which is what an untrimmed %Title% gives.
std::string pad(std::string_view text, std::size_t width, char fill = ' ')
{
    std::string s(text);
    s.resize(width, fill);
    return s;
}

struct Case {
    const char* tmpl;
    std::string expected;
};

// The array is taken by reference so N is deduced, and SCOPED_TRACE puts the template into any
// failure message so the failing row of the table can be found.
template <std::size_t N> void expectAll(const TMPEGAudio& item, const Case (&cases)[N])
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpl);
        EXPECT_EQ(ExpandMacros(item, c.tmpl), c.expected);
    }
}

} // namespace

TEST(Expand, ScanningAndSpecialTokens)
{
    // A numeric token emits one byte, the number modulo 256, and a zero or unreadable number gives
    // byte 1: 321 = 256 + 65 gives "A", 256 gives "\x01", and 2147483648, past int range, also
    // gives "\x01". Names the table lacks, or cannot expand here, come back exactly as written,
    // parameters included.
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"%%", "%"},
        {"%,R,5%", "%"},
        {"% ,X%", "%"},
        {"100% sure", "100" + kError},
        {"a%b%c%d", "a%b%c" + kError},
        {"%", kError},
        {"x%%%", "x%" + kError},
        {"%65%", "A"},
        {"%65,R,3,0%", "00A"},
        {"%0%", "\x01"},
        {"%1.5%", "\x01"},
        {"%.%", "\x01"},
        {"%321%", "A"},
        {"%256%", "\x01"},
        {"%0065%", "A"},
        {"%2147483647%", "\xFF"},
        {"%2147483648%", "\x01"},
        {"%NL%", "\r\n"},
        {"%newline,R,4%", "  \r\n"},
        {"%# %", ""},
        {"%SoftNewLine%", ""},
        {"%#,L,3,x%", "xxx"},
        {"%TB%", "\t"},
        {"%Tab,C,3,-%", "-\t-"},
        {"%nnn%", "NNNis NoExec Item!"},
        {"%nnn,R,20,_%", "__NNNis NoExec Item!"},
        {"%XYZ,R,5%", "%XYZ,R,5%"},
        {"% xyz ,r%", "% xyz ,r%"},
        {"%FC%", "%FC%"},
        {"%GLK%", "%GLK%"},
        {"%fileCount,R,9,0%", "%fileCount,R,9,0%"},
        {"a%T,T%b%T,T%c", "aSongbSongc"},
    };
    expectAll(titled("Song"), cases);
}

TEST(Expand, LayoutParameters)
{
    // A blank or unknown alignment makes the token take the layout %Title% gets with no
    // parameters, left in 30, and the given width is ignored; T trims and ignores width. A width
    // of 0 also falls back to 30, while -1 or an unreadable width leaves the value unpadded.
    // Longer values keep their first characters whatever the alignment, only a fill's first
    // character counts, and fields past the fifth are ignored.
    const Case cases[] = {
        {"%Title%", pad("Song", 30)},
        {"%Title,T%", "Song"},
        {"%Title,L,-1%", "Song"},
        {"%Title,R,40,.%", std::string(36, '.') + "Song"},
        {"%Title,,40%", pad("Song", 30)},
        {"%Title,X,40%", pad("Song", 30)},
        {"%Title,L,abc%", "Song"},
        {"%Title,L,0%", pad("Song", 30)},
        {"%Title,L,2%", "So"},
        {"%Title,R,2%", "So"},
        {"%Title,C,2%", "So"},
        {"%Title,Right,6%", "  Song"},
        {"%Title, r , 6 , * %", "**Song"},
        {"%Title,L,+6,x%", "Songxx"},
        {"%Title,L,6,xyz%", "Songxx"},
        {"%Title,T,,,upper%", "SONG"},
        {"%Title,T,,,L%", "song"},
        {"%Title,T,,,Q%", "Song"},
        {"%Title,T,10%", "Song"},
        {"%title%", pad("Song", 30)},
        {"% T %", pad("Song", 30)},
        {"%T,L,5,,U,extra,fields%", "SONG "},
    };
    expectAll(titled("Song"), cases);
}

TEST(Expand, CentreAndLetterCase)
{
    // Centring puts the odd spare character on the right: "abc" in 7 leaves 4 dots split 2 and 2,
    // in 8 leaves 5 split 2 and 3. Case C capitalises after a space or any of . / : ; < > ? ! , (
    // but not after -, and F raises only the first letter here.
    const struct {
        const char* title;
        const char* tmpl;
        const char* expected;
    } cases[] = {
        {"abc", "%Title,C,7,.%", "..abc.."},
        {"abc", "%Title,C,8,.%", "..abc..."},
        {"abcd", "%Title,C,7,.%", ".abcd.."},
        {"hello world(live)", "%Title,T,,,C%", "Hello World(Live)"},
        {"hello world(live)", "%Title,T,,,F%", "Hello world(live)"},
        {"a.b/c:d;e<f>g?h!i,j k-l", "%Title,T,,,C%", "A.B/C:D;E<F>G?H!I,J K-l"},
        // Only ASCII letters change case; Windows-1252 letters stay as they are.
        {"\xE9t\xE9 \xE0 ok", "%Title,T,,,U%", "\xE9T\xE9 \xE0 OK"},
        {"\xE9t\xE9 \xE0 ok", "%Title,T,,,C%", "\xE9t\xE9 \xE0 Ok"},
        {"", "%Album,T,,,F%", ""},
        {"", "%Album,T,,,C%", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpl);
        EXPECT_EQ(ExpandMacros(titled(c.title), c.tmpl), c.expected);
    }
}

TEST(Expand, ValuesAreTrimmedAndCutAtNul)
{
    // Spaces around the title are removed while the comment's tabs survive, so trimming drops
    // spaces only; the album's value ends at its NUL.
    TMPEGAudio item = titled("  Song  ");
    item.Record.Album.assign(std::string_view("Album\0rest", 10));
    item.Record.Comment.assign("\tTabbed\t");
    EXPECT_EQ(ExpandMacros(item, "[%T,T%|%ALB,T%|%CMNT,T%]"), "[Song|Album|\tTabbed\t]");
    // Wherever the NUL stands, among bytes whose high bits a search by whole
    // words could take for one.
    for (std::size_t at = 0; at < TShortString<30>::Capacity; ++at) {
        SCOPED_TRACE(at);
        // Capacity bytes of 0x81 with an ASCII letter every third place ('a' + i gives a, d, g at
        // i = 0, 3, 6); the expected value is everything before the NUL, empty when at is 0.
        std::string album(TShortString<30>::Capacity, '\x81');
        for (std::size_t i = 0; i < album.size(); i += 3) album[i] = static_cast<char>('a' + i);
        album[at] = '\0';
        item.Record.Album.assign(album);
        EXPECT_EQ(ExpandMacros(item, "%ALB,T%"), album.substr(0, at));
    }
}

TEST(Expand, ItemTokensWithoutAnItemYieldThemselves)
{
    // With no item, item rows come back as written while numeric tokens and rows that need no item
    // still expand.
    EXPECT_EQ(ExpandMacros(nullptr, "%Title,R,5%|%65%|%PV%"), "%Title,R,5%|A|Sonavex 1.7.4");
    EXPECT_EQ(MacroDefinitions().ExpandToken("%FN%", nullptr), "%FN%");
    EXPECT_EQ(MacroDefinitions().ExpandToken("%%", nullptr), "%");
    EXPECT_EQ(MacroDefinitions().ExpandToken("%", nullptr), "%");
    // ExpandToken treats %%, a lone % and even an empty token as the escaped delimiter, each
    // giving a single %.
    EXPECT_EQ(MacroDefinitions().ExpandToken("", nullptr), "%");
}

TEST(Expand, ASinkGetsRowValuesApartFromTheExpandersOwnText)
{
    struct TRecorder : TExpansionSink {
        std::vector<std::string> got;
        void text(std::string_view t) override { got.push_back("text " + std::string(t)); }
        void value(std::string_view v, int row) override
        {
            got.push_back("row " + std::to_string(row) + " " + std::string(v));
        }
    } sink;
    const TMPEGAudio item = titled("Song");
    // Only the title and PV rows reach value(), already laid out with their row number ("..Song"
    // is the title right-aligned in 6). Newlines, numeric bytes, the escaped %, unknown tokens and
    // the fixed no-exec text all arrive through text().
    for (const char* token :
         {"%T,R,6,.%", "%NL%", "%65%", "%,R,5%", "%XYZ,R,5%", "%nnn%", "%PV%", "%FC%"})
        MacroDefinitions().ExpandToken(token, &item, nullptr, sink);
    EXPECT_EQ(sink.got, (std::vector<std::string>{"row 3 ..Song", "text \r\n", "text A", "text %",
                                                  "text %XYZ,R,5%", "text NNNis NoExec Item!",
                                                  "row 40 Sonavex 1.7.4", "text %FC%"}));
}

TEST(Expand, HugeWidthsAreLaidOutAtTheCap)
{
    // A width of 2147483647 is held to kMaxFieldWidth, so the text is exactly that many bytes: the
    // title followed by spaces.
    const auto text = ExpandMacros(titled("Song"), "%Title,L,2147483647%");
    EXPECT_EQ(text.size(), static_cast<std::size_t>(TMacroDefinitions::kMaxFieldWidth));
    EXPECT_EQ(text.substr(0, 5), "Song ");
}

// However wide a template's fields and however long its text, an expansion
// reaches a sink in pieces no larger than a field, and the same bytes as the
// string form.
TEST(Expand, AWideTemplateReachesASinkInBoundedPieces)
{
    struct TLargest : TExpansionSink {
        std::size_t largest = 0, total = 0;
        void text(std::string_view t) override { take(t.size()); }
        void value(std::string_view v, int) override { take(v.size()); }
        void take(std::size_t n)
        {
            largest = std::max(largest, n);
            total += n;
        }
    };
    const TMPEGAudio item = titled("Song");
    const std::string literal(200000, '.');
    std::string wide;
    // Each repeat adds two fields laid out 65535 wide and one unknown token; the second template
    // puts 400000 dots around a trimmed title. Both are far larger than any piece the sink may
    // receive.
    for (int i = 0; i < 100; ++i) wide += "%T,L,65535%%65,R,65535%%XYZ,R,65535%";
    for (const std::string& tmpl : {wide, literal + "%T,T%" + literal}) {
        TLargest sink;
        ExpandMacros(&item, tmpl, sink);
        // The bound is the larger of the field cap and kMaxPiece, so long literal text must be
        // handed over in several calls, and the total length must still match the string form.
        EXPECT_LE(sink.largest, std::max<std::size_t>(TMacroDefinitions::kMaxFieldWidth,
                                                      TMacroDefinitions::kMaxPiece));
        EXPECT_EQ(sink.total, ExpandMacros(item, tmpl).size());
    }

    // TStringSink joins the pieces in out, which must equal the string ExpandMacros returns,
    // including the unterminated-token text at the end.
    TStringSink pieces;
    const char* tmpl = "a%T,R,6,.%|%65%|%%|%XYZ,R,5%|%nnn%|%PV%|%FC%|100% sure";
    ExpandMacros(&item, tmpl, pieces);
    EXPECT_EQ(pieces.out, ExpandMacros(item, tmpl));
}

// The engine over a table of its own, for the rows the built-in catalogue lacks.
class OwnTable : public ::testing::Test {
protected:
    TMacroDefinitions t;
    TMPEGAudio item = titled("Song");
    // Passed as the list context; the list row in KindsTakeTheirDefaultsFromTheRow reads it as an
    // int and prints 7.
    int context = 7;
};

TEST_F(OwnTable, FindIsCaseBlindAndTheLastRowWins)
{
    // Find matches either the first Add argument or the Name without regard to case, and returns
    // the highest matching index. "a" matches rows 0 and 2 and gives 2; "ALPHA" matches rows 0 and
    // 1 and gives 1. Add returns the new row's index, and Items throws out_of_range outside
    // 0..Count()-1.
    EXPECT_EQ(t.Find("x"), -1);
    EXPECT_EQ(t.Add("A", "Alpha", 1, 'L', 'N', "", "", mkNoExec), 0);
    EXPECT_EQ(t.Add("B", "alpha", 1, 'L', 'N', "", "", mkNoExec), 1);
    EXPECT_EQ(t.Add("a", "Gamma", 1, 'L', 'N', "", "", mkNoExec), 2);
    EXPECT_EQ(t.Count(), 3);
    EXPECT_EQ(t.Find("ALPHA"), 1);
    EXPECT_EQ(t.Find("a"), 2);
    EXPECT_EQ(t.Find("b"), 1);
    EXPECT_EQ(t.Find("gAmMa"), 2);
    EXPECT_EQ(t.Items(1).Name, "alpha");
    EXPECT_THROW(t.Items(3), std::out_of_range);
    EXPECT_THROW(t.Items(-1), std::out_of_range);
    // MacroDefinitions: GLK is shared by two rows and finds the later one.
    EXPECT_EQ(MacroDefinitions().Items(MacroDefinitions().Find("glk")).Name, "GroupLengthKBComma");
}

TEST_F(OwnTable, RowsWithoutTheirHandlerReportAnAssociationError)
{
    // Each kind needs a handler of its own type: the item row and the system row have none, the W
    // item row is given a system function, and the list row has none. The error text is padded to
    // a token's width, as R,26 with dot fill shows, but is not cut to the row's width of 5. A list
    // row with no list context is left as written instead.
    t.Add("I", "", 5, 'R', 'U', "", "", mkItem);
    t.Add("S", "", 5, 'R', 'U', "", "", mkSystem);
    t.Add("W", "", 5, 'R', 'U', "", "", mkItem, TSystemFunction([] { return "x"; }));
    t.Add("L", "", 5, 'R', 'U', "", "", mkList);
    EXPECT_EQ(t.Expand("%i%", &item), "I association error!!! ");
    EXPECT_EQ(t.Expand("%s,R,26,.%", nullptr), "...S association error!!! ");
    EXPECT_EQ(t.Expand("%w,T,,,L%", &item), "w association error!!! ");
    EXPECT_EQ(t.Expand("%l%", nullptr), "%l%");
    EXPECT_EQ(t.Expand("%l%", &item, &context), "L association error!!! ");
}

TEST_F(OwnTable, KindsTakeTheirDefaultsFromTheRow)
{
    t.Add("S", "", 6, 'R', 'U', "", "", mkSystem, TSystemFunction([] { return "  sys "; }));
    t.Add("L", "", 5, 'C', 'N', "", "", mkList, TListFunction([](const void* list) {
              return std::to_string(*static_cast<const int*>(list));
          }));
    t.Add("TT", "", 3, 'T', 'N', "", "", mkTemplate, {}, "<%s,T%> ");
    t.Add("Bad", "", 3, 'L', 'N', "", "", static_cast<TMacroKind>(9));
    // The system value "  sys " is trimmed to "sys", raised by the row's U case and right-aligned
    // in its width 6, giving "   SYS"; the list value 7 is centred in 5 as "  7  ".
    EXPECT_EQ(t.Expand("[%s%]", nullptr), "[   SYS]");
    EXPECT_EQ(t.Expand("[%l%]", nullptr, &context), "[  7  ]");
    // A template row's value is not trimmed and its default alignment applies.
    EXPECT_EQ(t.Expand("[%tt%]", nullptr), "[<SYS> ]");
    // With L,0 the width falls back to the row's 3, so "<SYS> " keeps its first three characters.
    EXPECT_EQ(t.Expand("[%tt,L,0%]", nullptr), "[<SY]");
    // A kind outside the known ones leaves the token as written, parameters included.
    EXPECT_EQ(t.Expand("[%bad,R,9%]", nullptr), "[%bad,R,9%]");
}

TEST_F(OwnTable, TemplateRowsThatReferToThemselvesStop)
{
    t.Add("Loop", "", 0, 'T', 'N', "", "", mkTemplate, {}, "x%loop%");
    const std::string text = t.Expand("%loop%", nullptr);
    // Each level adds one x before the token expands itself again; once kMaxTemplateDepth levels
    // are open, the innermost %loop% is left as written.
    EXPECT_EQ(text, std::string(TMacroDefinitions::kMaxTemplateDepth, 'x') + "%loop%");
}

TEST_F(OwnTable, AnotherDelimiter)
{
    t.Delimiter = '$';
    t.Add("T", "", 6, 'L', 'N', "", "", mkItem,
          TItemFunction([](const TMPEGAudio& i) { return i.GetTitle(); }));
    // With '$' as the delimiter, % is ordinary text: %T% stays literal, $$ is the escaped $, and a
    // % in the fill position is just a fill character.
    EXPECT_EQ(t.Expand("$T$|$$|%T%|$T,R,5,%$", &item), "Song  |$|%T%|%Song");
    // An unmatched $ gives the same unterminated-token text that % gives under the default
    // delimiter.
    EXPECT_EQ(t.Expand("a$b", &item), "a" + kError);
}
