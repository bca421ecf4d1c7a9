#include "encodingguess.h"

#include "letters.h"
#include "textcodec.h"

#include <algorithm>
#include <string>

namespace qnlv {
namespace {

constexpr std::size_t kBudget = std::size_t{1} << 20;

// The letters above ASCII that one language writes with. A word whose
// letters all fit one of these reads as a word; one that needs two (a Danish
// ø beside a Spanish á, a Portuguese ã beside a German ß) is what a text
// looks like when read in the wrong code page.
constexpr std::string_view kAlphabets[] = {
    "àâæçéèêëîïôœùûüÿ",  // French
    "äöüß",              // German
    "áéíñóúü",           // Spanish
    "áâãàçéêíóôõú",      // Portuguese
    "àèéìíîòóùú",        // Italian
    "àçèéíïòóúü",        // Catalan
    "áéíóúèëïöü",        // Dutch
    "æøåéóòôê",          // Danish and Norwegian
    "åäöé",              // Swedish and Finnish
    "áðéíóúýþæö",        // Icelandic
    "ąćęłńóśźż",         // Polish
    "áčďéěíňóřšťúůýž",   // Czech
    "áäčďéíĺľňóôŕšťúýž", // Slovak
    "áéíóöőúüű",         // Hungarian
    "ăâîșțşţ",           // Romanian
    "čćđšž",             // Croatian, Slovenian, Bosnian
    "çğıöşüâîû",         // Turkish
    "āčēģīķļņšūž",       // Latvian
    "ąčęėįšųūž",         // Lithuanian
    "äöõüšž",            // Estonian
    "çë",                // Albanian
    // Vietnamese, precomposed and as Windows-1258 spells it: base letters
    // with combining tone marks.
    "àáâãèéêìíòóôõùúýăđĩũơưạảấầẩẫậắằẳẵặẹẻẽếềểễệỉịọỏốồổỗộớờởỡợụủứừửữựỳỵỷỹ"
    "\xCC\x80\xCC\x81\xCC\x83\xCC\x89\xCC\xA3",
};

std::vector<std::u32string> makeAlphabets()
{
    std::vector<std::u32string> sets;
    for (const std::string_view utf8 : kAlphabets) {
        std::u32string set;
        for (std::size_t i = 0, n = 0; i < utf8.size(); i += n) set += decodeUtf8At(utf8, i, n);
        std::sort(set.begin(), set.end());
        sets.push_back(std::move(set));
    }
    return sets;
}

const std::vector<std::u32string>& alphabets()
{
    static const std::vector<std::u32string> sets = makeAlphabets();
    return sets;
}

bool separates(char32_t cp)
{
    if (cp < 0x80) return !((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z'));
    return cp == 0xA0 || cp == 0xAB || cp == 0xBB || (cp >= 0x2000 && cp <= 0x206F) ||
           (cp >= 0x3000 && cp <= 0x303F);
}

// Bytes a code page leaves undefined and the C1 controls they read as are
// never part of a word, not even at its edge.
bool isHole(char32_t cp)
{
    return cp == 0xFFFD || (cp >= 0x80 && cp < 0xA0);
}

bool fitsOneAlphabet(const std::u32string& letters)
{
    for (const std::u32string& set : alphabets())
        if (std::all_of(letters.begin(), letters.end(),
                        [&](char32_t c) { return std::binary_search(set.begin(), set.end(), c); }))
            return true;
    return false;
}

// Letters a Greek or Russian text seldom holds. They stand in for frequent
// letters of the other script (о, а and и of Russian read as ξ, ΰ and θ in
// the Greek page), so a word made of them is not worth much.
bool isRareLetter(char32_t lower)
{
    switch (lower) {
    case 0x3BE:
    case 0x3C8:
    case 0x3B6:
    case 0x3B0:
    case 0x390:
    case 0x3CA:
    case 0x3CB: // ξ ψ ζ ΰ ΐ ϊ ϋ
    case 0x444:
    case 0x449:
    case 0x44A:
    case 0x44D: // ф щ ъ э
        return true;
    default:
        return false;
    }
}

// What a word that reads as one is worth: its letters above ASCII, less
// the rare ones.
long wordValue(std::u32string_view w)
{
    long value = 0;
    for (const char32_t c : w)
        if (c >= 0x80) value += isRareLetter(letterOf(c).lower) ? -1 : 1;
    return value;
}

bool readsAsWord(std::u32string_view w)
{
    TScript script = TScript::None;
    std::u32string high; // Latin letters above ASCII, lowered
    int uppers = 0;
    int lowers = 0;
    TLetterCase firstCase = TLetterCase::None;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const TLetter l = letterOf(w[i]);
        if (l.script == TScript::None) return false;
        if (l.script == TScript::Mark) {
            if (i == 0) return false;
            high += w[i];
            continue;
        }
        if (script == TScript::None) script = l.script;
        if (l.script != script) return false;
        if (firstCase == TLetterCase::None) firstCase = l.letterCase;
        uppers += l.letterCase == TLetterCase::Upper;
        lowers += l.letterCase == TLetterCase::Lower;
        if (l.script == TScript::Latin && w[i] >= 0x80) high += l.lower;
    }
    // All capitals, all small letters, or one capital first.
    if (uppers > 0 && lowers > 0 && !(uppers == 1 && firstCase == TLetterCase::Upper)) return false;
    return script != TScript::Latin || fitsOneAlphabet(high);
}

// Adds up the words of texts already read as code points.
class TScorer {
public:
    void text(std::u32string_view cps)
    {
        std::size_t i = 0;
        while (i < cps.size()) {
            if (separates(cps[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < cps.size() && !separates(cps[end])) ++end;
            word(cps.substr(i, end - i));
            i = end;
        }
    }
    long score() const { return m_score; }

private:
    void word(std::u32string_view w)
    {
        const auto high = std::count_if(w.begin(), w.end(), [](char32_t c) { return c >= 0x80; });
        if (high == 0) return;
        if (std::any_of(w.begin(), w.end(), isHole)) {
            m_score -= high;
            return;
        }
        // Punctuation at a word's edge ("¿Qué", "Live²") says nothing.
        while (!w.empty() && !isLetterOrMark(w.front())) w.remove_prefix(1);
        while (!w.empty() && !isLetterOrMark(w.back())) w.remove_suffix(1);
        const auto inWord = std::count_if(w.begin(), w.end(), [](char32_t c) { return c >= 0x80; });
        // A lone letter above ASCII is as often a symbol read in the wrong
        // page as a word ("©" is a Thai letter in Windows-874).
        if (inWord == 0 || w.size() == 1) return;
        m_score += readsAsWord(w) ? wordValue(w) : -high;
    }

    long m_score = 0;
};

std::u32string decodeUtf8(std::string_view utf8)
{
    std::u32string out;
    for (std::size_t i = 0, n = 0; i < utf8.size(); i += n) {
        const char32_t cp = decodeUtf8At(utf8, i, n);
        out += n == 0 ? char32_t{0xFFFD} : cp;
        n = n == 0 ? 1 : n;
    }
    return out;
}

} // namespace

TEncodingGuess guessEncoding(std::span<const std::string_view> texts, TTextEncoding current)
{
    std::vector<std::string_view> sample;
    std::size_t taken = 0;
    for (const std::string_view t : texts) {
        if (taken >= kBudget) break;
        if (std::none_of(t.begin(), t.end(), [](char c) { return (c & 0x80) != 0; })) continue;
        sample.push_back(t);
        taken += t.size();
    }
    TEncodingGuess guess;
    for (const TTextEncoding e : TTextEncoding::all()) {
        if (!e.isSingleByte()) continue;
        TScorer scorer;
        for (const std::string_view t : sample) scorer.text(decodeUtf8(toUtf8(e, t).text));
        guess.scores.push_back({e, scorer.score()});
    }
    if (current.isSingleByte()) {
        for (const TEncodingScore& s : guess.scores)
            if (s.encoding == current) guess.currentScore = s.score;
    } else {
        TScorer scorer;
        for (const std::string_view t : sample) scorer.text(decodeUtf8(toUtf8(current, t).text));
        guess.currentScore = scorer.score();
    }
    guess.best = current;
    long bestScore = guess.currentScore;
    for (const TEncodingScore& s : guess.scores)
        if (s.score > bestScore) {
            guess.best = s.encoding;
            bestScore = s.score;
        }
    // A few odd words in a catalogue that reads well is no reason to switch:
    // the current page must do worse than half as well as the best.
    guess.clearlyBetter = guess.best != current && guess.currentScore * 2 <= bestScore;
    return guess;
}

} // namespace qnlv
