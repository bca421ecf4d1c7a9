/*
 * Tests the find query language by compiling query strings and checking which of five fixture
 * entries each one selects, which error text and character position a bad query reports, and how
 * check and presence states come from the caller. Fixture rows hold Windows-1252 bytes and become
 * items through makeItem; selected compiles a query and lists the matching entries. A random test
 * builds sixty entries and thousands of queries. It checks TQuery::matches and
 * TSearchIndex::select against refHolds, a reference that expands templates and folds with its own
 * small map. The last test checks ASCII-only texts in every encoding against foldRecord.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "audio/mpegaudio.h"
#include "find/fold.h"
#include "find/query.h"
#include "find/searchindex.h"
#include "macros/macrodefs.h"
#include "util/textcodec.h"

using namespace qnlv;
using namespace qnlv::find;

namespace {

// One fixture row. Its texts go straight into the record as single-byte Windows-1252. The valid
// member decides the file date and checked decides the selection.
struct TEntry {
    const char* artist; // Windows-1252 bytes, like the records
    const char* title;
    const char* album;
    const char* year;
    const char* comment;
    std::uint8_t genre;
    std::uint8_t track;
    std::uint16_t duration;
    std::int32_t length;
    std::int32_t bitRate;
    const char* path;
    const char* label;
    bool checked;
    bool valid;
    std::uint8_t mode;
};

// Sets default artist and title, so an untagged entry shows them: only through them does "unknown"
// find entry 4. Sample rate, version and layer are the same for every entry, which is why sr:44100
// selects all five. A valid row gets a nonzero file date and an invalid one zero, and the is:valid
// and is:invalid cases read this back.
TMPEGAudio makeItem(const TEntry& e)
{
    TMPEGAudio item;
    item.Reset();
    item.DefaultArtist.assign("Unknown Artist");
    item.DefaultTitle.assign("Unknown Title");
    TMPEGAudioRecord& r = item.Record;
    r.Artist.assign(e.artist);
    r.Title.assign(e.title);
    r.Album.assign(e.album);
    r.Year.assign(e.year);
    r.Comment.assign(e.comment);
    r.Genre = e.genre;
    r.Track = e.track;
    r.Duration = e.duration;
    r.FileLength = e.length;
    r.BitRate = e.bitRate;
    r.SampleRate = 44100;
    r.Version = 1;
    r.Layer = 3;
    r.Mode = e.mode;
    r.FileName.assign(e.path);
    r.VolumeLabel.assign(e.label);
    r.FileDate = e.valid ? 0x2A3C4C20u : 0u;
    item.SetSelection(e.checked ? 1 : 0);
    return item;
}

// Five entries: tagged and untagged, accented Windows-1252 texts, a folder
// named like an artist, a year that is no number.
const TEntry kFixture[] = {
    {"ABBA", "Dancing Queen", "Arrival", "1976", "Live at Wembley", 13, 2, 230, 3700000, 128,
     "D:\\Music\\ABBA\\ABBA - Dancing Queen.mp3", "CD1", true, true, 1},
    {"Bj\xF6rk", "J\xF3ga", "Homogenic", "1997", "", 52, 1, 305, 5000000, 160,
     "D:\\Music\\Bjork\\Joga.mp3", "CD2", false, true, 0},
    {"Queen", "Bohemian Rhapsody", "A Night at the Opera", "1975", "", 17, 11, 355, 8500000, 192,
     "D:\\Rock\\Bohemian.mp3", "CD1", true, true, 3},
    {"", "", "", "    ", "", 255, 0, 3725, 1536, 0,
     "E:\\Misc\\Stra\xDF"
     "e der \xC6sir.mp3",
     "\xD8-DISC", false, false, 0},
    {"Harbour Lights", "Paper Boats", "Love & Harbour", "19x9", "paper  boats", 12, 5, 60, 900000,
     128, "D:\\queen\\tracks\\05.mp3", "CD2", false, true, 2},
};

std::vector<TMPEGAudio> fixture()
{
    std::vector<TMPEGAudio> items;
    for (const auto& e : kFixture) items.push_back(makeItem(e));
    return items;
}

// Returns "error: " plus the message when compiling fails. Otherwise it returns the 1-based
// numbers of the matching entries, joined by commas, such as "1,3". matches gets only the item, so
// is:checked follows each entry's own selection.
std::string selected(const std::string& query)
{
    const TCompiled c = compileQuery(query);
    if (!c.ok()) return "error: " + c.error;
    std::string out;
    const auto items = fixture();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (c.query.matches(items[i])) out += (out.empty() ? "" : ",") + std::to_string(i + 1);
    return out;
}

TEST(Query, SelectsTheEntriesEachSyntaxElementDescribes)
{
    // Worked numbers: "d:5:55" is 355 seconds, entry 3's duration, and "d:1:02:05" is 3725, entry
    // 4's. "l:>5M" leaves out entry 2, whose 5000000 is not above the bound, and keeps entry 3's
    // 8500000. "mp3" hits every file name, but "music" hits none, because words never search
    // folders; "fp:" reaches the folder part. "cmnt:\"\"" selects all, since every text contains
    // the empty string.
    const std::pair<const char*, const char*> cases[] = {
        // words and phrases over the shown texts only
        {"", "1,2,3,4,5"},
        {"   ", "1,2,3,4,5"},
        {"queen", "1,3"}, // title and artist, never a folder
        {"QUEEN dancing", "1"},
        {"\"dancing queen\"", "1"},
        {"\"queen dancing\"", ""},
        {"wembley", "1"},
        {"1976", "1"},
        {"electronic", "2"},
        {"unknown", "4"}, // the default artist and title of an untagged entry
        {"cd1", "1,3"},
        {"music", ""},
        {"mp3", "1,2,3,4,5"},
        {"\"paper  boats\"", "5"},
        // folding on both sides
        {"bjork", "2"},
        {"BJ\xC3\x96RK", "2"},
        {"j\xC3\xB3ga", "2"},
        {"strasse", "4"},
        {"STRA\xC3\x9F"
         "E",
         "4"},
        {"aesir", "4"},
        {"\xC3\xA6sir", "4"},
        {"o-disc", "4"},
        {"\xC3\xB8-disc", "4"},
        {"bj\xC5\x91rk", "2"}, // a letter Windows-1252 lacks folds to its base too
        // fields by name or alias in any case
        {"artist:abba", "1"},
        {"A:ABBA", "1"},
        {"t:queen", "1"},
        {"title:\"paper boats\"", "5"},
        {"alb:harbour", "5"},
        {"g:rock", "3"},
        {"genre:\"pop\"", "1"},
        {"fn:strasse", "4"},
        {"fp:music", "1,2"},
        {"fp:queen", "5"},
        {"m:stereo", "1,2,4"},
        {"vl:cd", "1,2,3,5"},
        {"cmnt:\"\"", "1,2,3,4,5"},
        // exact
        {"vl:=cd1", "1,3"},
        {"vl:=cd", ""},
        {"a:=abba", "1"},
        {"a:=abb", ""},
        {"t:=\"dancing QUEEN\"", "1"},
        {"a:=\"unknown artist\"", "4"},
        // numbers
        {"y:1976", "1"},
        {"y:1970..1979", "1,3"},
        {"y:..1976", "1,3"},
        {"y:1976..", "1,2"},
        {"y:>1976", "2"},
        {"y:>=1976", "1,2"},
        {"y:<1976", "3"},
        {"y:<=1975", "3"},
        {"y:=1997", "2"},
        {"-y:1970..1979", "2,4,5"}, // a year that is no number fails the test
        {"br:128", "1,5"},
        {"br:..128", "1,4,5"},
        {"br:>128", "2,3"},
        {"sr:44100", "1,2,3,4,5"},
        {"tr:2", "1"},
        {"gnr:13", "1"},
        {"lyn:3", "1,2,3,4,5"},
        {"d:300..", "2,3,4"},
        {"d:5:55", "3"},
        {"d:1:02:05", "4"},
        {"d:..3:50", "1,5"},
        {"d:\"5:55\"", "3"},
        {"l:1536", "4"},
        {"l:..2k", "4"},
        {"l:>5M", "3"},
        {"l:>=5m", "3"},
        {"lk:1", "4"},
        {"l:3700000", "1"},
        // not, or, state
        {"-live", "2,3,4,5"},
        {"-\"dancing queen\"", "2,3,4,5"},
        {"-vl:CD1", "2,4,5"},
        {"abba|bjork", "1,2"},
        {"artist:abba | artist:queen year:1980..", "1"},
        {"artist:abba | artist:queen year:..1980", "1,3"},
        {"is:checked", "1,3"},
        {"IS:Unchecked", "2,4,5"},
        {"is:valid", "1,2,3,5"},
        {"is:invalid", "4"},
        {"-is:checked", "2,4,5"},
        {"12:30", ""}, // digits before a colon are a word, not a field
    };
    for (const auto& [query, expected] : cases) {
        SCOPED_TRACE(query);
        EXPECT_EQ(selected(query), expected);
    }
}

TEST(Query, ErrorsNameTheFaultAndItsCharacterPosition)
{
    // Positions are 1-based and point at the token at fault: the field name for an unknown field,
    // the value for a bad number or state. In a range the position is the bad end, so
    // "y:1990..19x" reports 9. Durations are accepted as m:ss and h:mm:ss only, in the forms the
    // tests above accept.
    const std::pair<const char*, const char*> cases[] = {
        {"artst:x", "unknown field 'artst' at 1"},
        {"abba artst:x", "unknown field 'artst' at 6"},
        {"\xC3\xA9 artst:x", "unknown field 'artst' at 3"}, // characters, not bytes
        {"pv:x", "unknown field 'pv' at 1"},                // no audio-file row
        {"y:abc", "malformed number 'abc' at 3"},
        {"l:12Q", "malformed number '12Q' at 3"},
        {"l:1.5k", "malformed number '1.5k' at 3"},
        {"y:1990..19x", "malformed number '19x' at 9"},
        {"y:>x", "malformed number 'x' at 4"},
        {"y:99999999999999999999", "malformed number '99999999999999999999' at 3"},
        {"d:1:60", "malformed number '1:60' at 3"},
        {"d:1:5", "malformed number '1:5' at 3"},
        {"d:1:02:03:04", "malformed number '1:02:03:04' at 3"},
        {"y:..", "a range needs at least one end at 3"},
        {"\"paper", "unclosed quote at 1"},
        {"t:\"paper", "unclosed quote at 3"},
        {"abba |", "empty alternative at 6"},
        {"| abba", "empty alternative at 1"},
        {"abba || queen", "empty alternative at 7"},
        {"|", "empty alternative at 1"},
        {"is:sleepy", "unknown state 'sleepy' at 4"},
        {"is:", "missing state after 'is:' at 4"},
        {"a:", "missing value after 'a:' at 3"},
        {"- abba", "'-' with nothing to negate at 1"},
    };
    for (const auto& [query, expected] : cases) {
        SCOPED_TRACE(query);
        const TCompiled c = compileQuery(query);
        EXPECT_EQ(c.error, expected);
        EXPECT_TRUE(c.query.selectsAll()); // a failed compile keeps nothing half made
    }
}

// The second argument overrides the item's own selection: entry 2 is unchecked in the fixture but
// matches when told true, and checked entry 1 fails when told false.
TEST(Query, CheckStateComesFromTheCaller)
{
    const auto items = fixture();
    const TQuery q = compileQuery("is:checked").query;
    EXPECT_TRUE(q.matches(items[1], true));
    EXPECT_FALSE(q.matches(items[0], false));
}

// needsPresence is true only when a term reads is:here, negated or not. Neither the bare word
// "here" nor is:checked sets it. Each evaluation passes the same presence for all five entries.
TEST(Query, IsHereComesFromTheCaller)
{
    const auto items = fixture();
    struct Case {
        const char* query;
        bool needsPresence;
        const char* whenHere; // entries selected when every entry is here
        const char* whenAway; // and when none is
    };
    const Case cases[] = {
        {"is:here", true, "1,2,3,4,5", ""},
        {"IS:Here", true, "1,2,3,4,5", ""},
        {"-is:here", true, "", "1,2,3,4,5"},
        {"vl:cd1 is:here", true, "1,3", ""},
        {"queen | -is:here", true, "1,3", "1,2,3,4,5"},
        {"here", false, "", ""}, // a word, not the state
        {"is:checked", false, "1,3", "1,3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const TCompiled compiled = compileQuery(c.query);
        ASSERT_TRUE(compiled.ok()) << compiled.error;
        EXPECT_EQ(compiled.query.needsPresence(), c.needsPresence);
        for (const bool here : {true, false}) {
            std::string out;
            for (std::size_t i = 0; i < items.size(); ++i)
                if (compiled.query.matches(items[i], items[i].isChecked(), here))
                    out += (out.empty() ? "" : ",") + std::to_string(i + 1);
            EXPECT_EQ(out, here ? c.whenHere : c.whenAway) << (here ? "here" : "away");
        }
    }
    // Without a look at the volumes nothing is here.
    EXPECT_FALSE(compileQuery("is:here").query.matches(items[0]));
    // A state name must be spelled in full; a prefix of "here" is an unknown state.
    EXPECT_EQ(compileQuery("is:her").error, "unknown state 'her' at 4");
}

TEST(Fold, BothSidesMeetInOneForm)
{
    using namespace std::string_literals;
    // Ten Windows-1252 bytes fold to twelve ASCII letters, because two of them expand to two
    // letters each; the UTF-8 spellings of the first eight fold to the same first ten letters.
    EXPECT_EQ(foldCp1252("\xC9\xE8\xEA\xEB\xFC\xDF\xC6\xF8\x8A\x9F"), "eeeeussaeosy");
    EXPECT_EQ(foldUtf8("\xC3\x89\xC3\xA8\xC3\xAA\xC3\xAB\xC3\xBC\xC3\x9F\xC3\x86\xC3\xB8"),
              "eeeeussaeo");
    EXPECT_EQ(foldCp1252("\x80 \x85"), "\xE2\x82\xAC \xE2\x80\xA6"); // kept, as UTF-8
    EXPECT_EQ(foldUtf8("\xE2\x82\xAC"), "\xE2\x82\xAC");
    // A byte that cannot be read as UTF-8 becomes a three-byte sequence, and its ASCII neighbours
    // are kept as they are.
    EXPECT_EQ(foldUtf8("a\xFF"
                       "b"),
              "a\xEF\xBF\xBD"
              "b");
    // Plain ASCII folds eight bytes at a time: every byte value, and the
    // letters' neighbours, at every offset around an accented letter.
    std::string ascii;
    // Every byte from 1 to 127, compared with std::tolower in the default locale.
    for (int b = 1; b < 0x80; ++b) ascii += static_cast<char>(b);
    std::string lowered = ascii;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(foldCp1252(ascii), lowered);
    // Moving the accented byte through offsets 0 to 19 of a 22-byte text puts it on both sides of
    // each eight-byte block boundary. The characters '@', '[', '`' and '{' lie just outside the
    // letter ranges and must stay unchanged.
    for (std::size_t at = 0; at < 20; ++at) {
        const std::string text = "@AZ[`az{HARBOUR LIGHTS"s.insert(at, "\xC9");
        const std::string expected = "@az[`az{harbour lights"s.insert(at, "e");
        EXPECT_EQ(foldCp1252(text), expected) << at;
    }
}

// ---- agreement with a plain evaluator ----

// The reference reads texts through template expansion and folds with a
// small map of its own, so it shares no code path with the evaluator.
std::string refFold(const std::string& cp1252)
{
    // Converts the text to UTF-8, then maps each two-byte sequence through kMap and lowercases
    // ASCII. kMap.at throws for a letter the map lacks, so kAlphabet may hold only the seven
    // non-ASCII letters listed here.
    static const std::map<std::string, std::string> kMap = {
        {"\xC3\xA9", "e"},  {"\xC3\x89", "e"}, {"\xC3\x9F", "ss"}, {"\xC3\xA6", "ae"},
        {"\xC3\x86", "ae"}, {"\xC3\xB8", "o"}, {"\xC3\x98", "o"},  {"\xC3\xBC", "u"},
    };
    const std::string utf8 = cp1252ToUtf8(cp1252);
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) >= 0x80) {
            out += kMap.at(utf8.substr(i, 2));
            i += 2;
        } else {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(utf8[i++])));
        }
    }
    return out;
}

// Sixteen symbols with the space last, so pick(15) draws text without spaces and pick(16) may
// include them.
const std::vector<std::string> kAlphabet = {"a",    "A",    "b",    "e",    "E",    "s",
                                            "o",    "u",    "\xE9", "\xC9", "\xDF", "\xE6",
                                            "\xF8", "\xD8", "\xFC", " "};

// Mirror of one generated term. a and b are the number bounds, and state is 0 for checked, 1 for
// valid and 2 for here. The caller applies negation.
struct TRefTerm {
    int kind; // 0 word, 1 field contains, 2 field exact, 3 number, 4 state
    bool negated;
    std::string text; // Windows-1252 for words and fields
    std::string field;
    std::string macro; // template of the field's text
    int op;            // number: 0 =, 1 range, 2 >, 3 <=
    int a, b;
    int state;
};

// Words search eight templates, the shown texts without the folder. Field terms fold one template
// and test containment or equality. Numbers expand without folding and need digits only, so a year
// like "19x9" fails every comparison.
bool refHolds(const TRefTerm& t, const TMPEGAudio& item, bool here)
{
    auto text = [&](const char* tmpl) { return refFold(ExpandMacros(item, tmpl)); };
    switch (t.kind) {
    case 0:
        for (const char* tmpl :
             {"%A,T%", "%T,T%", "%ALB,T%", "%CMNT,T%", "%Y,T%", "%G,T%", "%FN,T%", "%VL,T%"})
            if (text(tmpl).find(refFold(t.text)) != std::string::npos) return true;
        return false;
    case 1:
        return text(t.macro.c_str()).find(refFold(t.text)) != std::string::npos;
    case 2:
        return text(t.macro.c_str()) == refFold(t.text);
    case 3: {
        const std::string s = ExpandMacros(item, t.macro);
        // A text that fails here makes a negated number term hold, just as "-y:1970..1979" selects
        // entries 4 and 5 in the table.
        if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
        const long v = std::stol(s);
        switch (t.op) {
        case 0:
            return v == t.a;
        case 1:
            return v >= t.a && v <= t.b;
        case 2:
            return v > t.a;
        default:
            return v <= t.a;
        }
    }
    default:
        return t.state == 0 ? item.isChecked() : t.state == 1 ? item.IsValid() : here;
    }
}

TEST(Query, AgreesWithAPlainEvaluatorOnRandomQueriesAndEntries)
{
    // A fixed seed, so a failing query comes back the same on every run.
    std::mt19937 rng(20240611);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto randomText = [&](int maxLen, bool spaces) {
        std::string s;
        for (int n = pick(maxLen + 1); n > 0; --n) {
            const std::string& c = kAlphabet[static_cast<std::size_t>(pick(spaces ? 16 : 15))];
            s += c;
        }
        return s;
    };

    // Sixty random entries. About one in four gets an empty title, so its random default title
    // shows. About one in four gets a year that may not be a number, and about one in three gets
    // genre 200.
    std::vector<TMPEGAudio> items;
    for (int i = 0; i < 60; ++i) {
        TMPEGAudio item;
        item.Reset();
        item.DefaultArtist.assign("Unknown Artist");
        item.DefaultTitle.assign(randomText(4, false));
        item.Record.Artist.assign(randomText(6, true));
        item.Record.Title.assign(pick(4) ? randomText(6, true) : "");
        item.Record.Album.assign(randomText(6, true));
        item.Record.Comment.assign(randomText(6, true));
        item.Record.Year.assign(pick(4) ? std::to_string(1990 + pick(20)) : randomText(4, true));
        item.Record.Genre = static_cast<std::uint8_t>(pick(3) ? pick(80) : 200);
        item.Record.Duration = static_cast<std::uint16_t>(pick(400));
        item.Record.BitRate = 32 * pick(10);
        item.Record.Version = 1;
        item.Record.Layer = 3;
        item.Record.SampleRate = 44100;
        item.Record.FileLength = 1000 + pick(100000);
        item.Record.FileDate = pick(2) ? 0x2A3C4C20u : 0u;
        item.Record.FileName.assign("D:\\" + randomText(3, false) + "\\" + randomText(5, true));
        item.Record.VolumeLabel.assign(randomText(4, false));
        item.SetSelection(static_cast<std::uint16_t>(pick(2)));
        items.push_back(item);
    }

    // Names in mixed forms and case, such as "T", check that aliases resolve; the second member is
    // the template the reference expands.
    const std::pair<const char*, const char*> kTextFields[] = {
        {"artist", "%A,T%"}, {"T", "%T,T%"}, {"alb", "%ALB,T%"}, {"vl", "%VL,T%"},
        {"fn", "%FN,T%"},    {"g", "%G,T%"}, {"fp", "%FP,T%"},   {"ea", "%EA,T%"},
    };
    const std::pair<const char*, const char*> kNumberFields[] = {
        {"y", "%Y,T%"}, {"d", "%D,T%"}, {"br", "%BR,T%"}, {"l", "%L,T%"}};

    // The search index must answer as the query's own evaluation does.
    std::vector<const TMPEGAudio*> pointers;
    std::vector<std::uint8_t> checks;
    std::vector<std::uint8_t> here;
    for (const TMPEGAudio& item : items) {
        pointers.push_back(&item);
        checks.push_back(item.isChecked() ? 1 : 0);
        // Presence is set at random for about one entry in three. Both evaluators receive the same
        // vector.
        here.push_back(pick(3) == 0 ? 1 : 0);
    }
    // The index must be extended before select is asked, and extend must succeed.
    TSearchIndex index(pointers);
    ASSERT_TRUE(index.extend());

    int matched = 0;
    // Each query has one to three alternatives of one to three terms. Alternatives are joined by
    // "|" with or without spaces, and about one term in four is negated.
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::vector<TRefTerm>> alternatives(static_cast<std::size_t>(1 + pick(3)));
        std::string query;
        for (std::size_t a = 0; a < alternatives.size(); ++a) {
            if (a) query += pick(2) ? " | " : "|";
            for (int n = 1 + pick(3); n > 0; --n) {
                TRefTerm t{};
                t.kind = pick(5);
                t.negated = pick(4) == 0;
                std::string term = t.negated ? "-" : "";
                if (t.kind <= 2) {
                    t.text = utf8ToCp1252(cp1252ToUtf8(randomText(3, true)));
                    // Empty or spaced values must be quoted, or they would split into several
                    // words; others are quoted at random, one time in three. Values are written in
                    // UTF-8, the form queries take.
                    const bool quote =
                        t.text.empty() || t.text.find(' ') != std::string::npos || pick(3) == 0;
                    const std::string value =
                        quote ? "\"" + cp1252ToUtf8(t.text) + "\"" : cp1252ToUtf8(t.text);
                    if (t.kind == 0) {
                        term += value;
                    } else {
                        const auto& f = kTextFields[pick(8)];
                        t.macro = f.second;
                        term += std::string(f.first) + (t.kind == 2 ? ":=" : ":") + value;
                    }
                } else if (t.kind == 3) {
                    const auto& f = kNumberFields[pick(4)];
                    t.macro = f.second;
                    t.op = pick(4);
                    // Bounds are drawn at scales near each field's values: years up to 2000
                    // against 1990 to 2009, lengths up to 50000 against 1000 to 100999. The upper
                    // end b lies at most a quarter scale above a.
                    const int scale = t.macro == "%Y,T%" ? 2000 : t.macro == "%L,T%" ? 50000 : 200;
                    t.a = pick(scale);
                    t.b = t.a + pick(scale / 4 + 1);
                    const std::string a = std::to_string(t.a), b = std::to_string(t.b);
                    term += std::string(f.first) + ":" +
                            (t.op == 0   ? a
                             : t.op == 1 ? a + ".." + b
                             : t.op == 2 ? ">" + a
                                         : "<=" + a);
                } else {
                    t.state = pick(3);
                    term += t.state == 0 ? "is:checked" : t.state == 1 ? "is:valid" : "is:here";
                }
                alternatives[a].push_back(t);
                query += (alternatives[a].size() > 1 ? " " : "") + term;
            }
        }
        const TCompiled c = compileQuery(query);
        ASSERT_TRUE(c.ok()) << query << ": " << c.error;
        const auto selected = index.select(c.query, checks, here);
        ASSERT_TRUE(selected);
        // Expected is the OR over alternatives of the AND over their terms, each term's result
        // flipped when negated.
        for (std::size_t i = 0; i < items.size(); ++i) {
            const TMPEGAudio& item = items[i];
            bool expected = false;
            for (const auto& terms : alternatives) {
                bool all = true;
                for (const auto& t : terms)
                    all = all && refHolds(t, item, here[i] != 0) != t.negated;
                expected = expected || all;
            }
            // The query's own evaluation and the index must both give the reference answer for
            // every entry.
            ASSERT_EQ(c.query.matches(item, item.isChecked(), here[i] != 0), expected) << query;
            ASSERT_EQ((*selected)[i] != 0, expected) << query << " (index)";
            matched += expected;
        }
    }
    // The generator must give both answers often, or the agreement says little.
    EXPECT_GT(matched, 3000 * 60 / 20);
    EXPECT_LT(matched, 3000 * 60 * 19 / 20);
}

} // namespace

// Plain ASCII texts are searched where they lie, not folded first: in every
// encoding a word finds exactly what it finds in the folded texts.
TEST(Query, WordsInAsciiTextsMatchAsInTheFoldedTextsInEveryEncoding)
{
    // Only ASCII texts, including punctuation next to the letter ranges, so searching in place and
    // searching the folded text must agree.
    const std::vector<std::string> texts = {"Artist 7",  "THE RIVER",  "mIxEd_Case-42", "",
                                            "  spaced ", "a\\b/c?*[]", "~`^@{|}"};
    const std::vector<std::string> words = {"artist", "7",   "RIVER", "case-4", "ed_c",
                                            "spaced", "b/c", "*[",    "`^@",    "x"};
    // Walks every encoding id from 0 up to Utf8, taking the ids to be contiguous.
    for (int id = 0; id <= static_cast<int>(TEncodingId::Utf8); ++id) {
        const TTextEncoding encoding{static_cast<TEncodingId>(id)};
        SCOPED_TRACE(std::string(encoding.name()));
        for (const std::string& text : texts) {
            TMPEGAudio item;
            item.Reset();
            // Only the album holds the text. The other texts are "-", which no word below can
            // find, so any hit comes from the album.
            item.Record.Album.assign(text);
            item.Record.Artist.assign("-");
            item.Record.Title.assign("-");
            item.Record.FileName.assign("-");
            item.Record.VolumeLabel.assign("-");
            item.Record.Genre = 255;
            for (const std::string& word : words) {
                // Each word is quoted so it is one phrase, and it is compiled for the encoding
                // under test.
                TCompiled c = compileQuery("\"" + word + "\"", encoding);
                ASSERT_TRUE(c.ok()) << c.error;
                const bool expected =
                    foldRecord(encoding, text).find(foldUtf8(word)) != std::string::npos;
                EXPECT_EQ(c.query.matches(item, false, false), expected) << text << " / " << word;
            }
        }
    }
}
