/*
 * Compiles a find query typed in UTF-8 into alternatives of terms and tests catalogue entries
 * against it. TCompiler reads the query once: quoted texts and bare words become folded word
 * terms, name:value pairs become field, number-range or state terms, and '|' starts a new
 * alternative. Only the first error is kept, with its position in characters, and compileQuery
 * then leaves an empty query. TQuery::matches reads the result as an OR of ANDs, with one
 * THaystack per call. That haystack folds each word text of the entry at most once, however many
 * terms read it, and searches plain ASCII texts lowered where they lie.
 */
#include "query.h"

#include "audio/genres.h"
#include "fields.h"
#include "fold.h"
#include "macros/builtinmacros.h"
#include "macros/macrodefs.h"
#include "util/bytewords.h"
#include "util/stringb.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <variant>

namespace qnlv::find {

namespace {

using TTerm = TQuery::TTerm;
using TKind = TTerm::TKind;

// The open ends of number ranges: '>5' keeps kMax as its top and '..7' keeps kMin as its bottom.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Declared ahead because THaystack::contains calls it before its definition further down.
bool holds(std::string_view text, std::string_view needle);

// Room for the folded word texts of one entry: the widest file name, seven
// texts of up to 30 bytes and a genre name.
constexpr std::size_t kHaystackSize = (255 + 7 * 30 + 32) * kMaxFoldedPerByte;

// The folded word texts of one entry, each made on first use in one
// evaluation: a word found in the artist never folds the file name, and a
// term on one field folds that field alone.
struct THaystack {
    // Held by reference, so the entry must outlive the haystack; matches builds it on the stack
    // for one call.
    const TMPEGAudio& item;
    TTextEncoding encoding;
    // Fold buffer: (255 + 210 + 32) * 3 = 1491 bytes. That fits the 16-bit starts and sizes below.
    char bytes[kHaystackSize];
    std::array<std::uint16_t, kWordTexts> starts{};
    std::array<std::uint16_t, kWordTexts> sizes{};
    // Bit f set means starts[f] and sizes[f] describe a folded text already in bytes; used is
    // where the next one is appended.
    std::uint32_t made = 0; // a bit per field
    std::size_t used = 0;

    // Whether an ASCII text folds by lowering A to Z alone, so that a plain
    // needle is looked for in it where it lies.
    bool asciiLowers;

    // lowers is the value of asciiFoldsToLowerCase for e, cached by TQuery::setEncoding.
    THaystack(const TMPEGAudio& i, TTextEncoding e, bool lowers)
        : item(i), encoding(e), asciiLowers(lowers)
    {
    }

    // Folds field f on its first request and appends it after the texts folded before. Later
    // requests return the same slice, so a field read by several terms is folded once per entry.
    std::string_view text(int f)
    {
        const auto k = static_cast<std::size_t>(f);
        if (!(made & (1u << f))) {
            starts[k] = static_cast<std::uint16_t>(used);
            sizes[k] = static_cast<std::uint16_t>(
                foldRecordInto(encoding, recordText(item, f), bytes + used));
            used += sizes[k];
            made |= 1u << f;
        }
        return {bytes + starts[k], sizes[k]};
    }
    // A word holds when any of the texts holds it; none runs into the next.
    // Most texts and words are plain ASCII, searched without a folded copy.
    bool contains(std::string_view needle)
    {
        // Only an ASCII needle can be matched against raw ASCII by lowering A to Z. Any other
        // needle always goes through the folded texts.
        const bool plainNeedle = asciiLowers && bytewords::isAscii(needle);
        for (int f = 0; f < kWordTexts; ++f) {
            // A field already folded is searched in its folded form instead, since that costs no
            // more than the raw text.
            if (plainNeedle && !(made & (1u << f))) {
                const std::string_view raw = recordText(item, f);
                // A raw text with any byte of 0x80 or above may fold to other bytes, so it falls
                // through to text(f) and is folded.
                if (bytewords::isAscii(raw)) {
                    if (holdsLowered(raw, needle)) return true;
                    continue;
                }
            }
            if (holds(text(f), needle)) return true;
        }
        return false;
    }

    // Whether ASCII text, read with A to Z lowered, holds needle. The first
    // byte is looked for eight at a time; for a letter, a set 0x20 bit makes
    // both its cases one byte and no other byte that one.
    static bool holdsLowered(std::string_view text, std::string_view needle)
    {
        // Gives the same answers as holds for an empty or overlong needle.
        if (needle.empty()) return true;
        if (needle.size() > text.size()) return false;
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        // The first byte is already known to match, so the comparison starts at the second. The
        // needle is folded, so its bytes are compared with lowered text bytes.
        const auto matchesAt = [&](const char* p) {
            for (std::size_t k = 1; k < needle.size(); ++k)
                if (lower(p[k]) != needle[k]) return false;
            return true;
        };
        constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
        const char first = needle.front();
        const bool letter = first >= 'a' && first <= 'z';
        // For a letter, OR-ing 0x20 into each byte turns 'A' (0x41) and 'a' (0x61) both into 0x61.
        // For a non-letter the bytes are compared as they are.
        const std::uint64_t fold = letter ? 0x20 * kOnes : 0;
        const std::uint64_t want = static_cast<unsigned char>(first) * kOnes;
        // Positions where the needle fits. For 'Hello World' (11 bytes) and 'wor' (3 bytes) this
        // is 9: the word loop covers positions 0 to 7 and the tail loop covers position 8.
        const std::size_t starts = text.size() - needle.size() + 1;
        std::size_t i = 0;
        // i + 8 <= starts <= text.size(), so the 8-byte read never passes the end of the text.
        for (std::uint64_t x; i + 8 <= starts; i += 8) {
            std::memcpy(&x, text.data() + i, 8);
            const std::uint64_t t = (x | fold) ^ want;
            // t has a zero byte exactly where a byte equals the first needle byte. This zero-byte
            // test skips a block of eight that has none. A hit only marks the block, so each of
            // its eight positions is checked again byte by byte.
            if (((t - kOnes) & ~t & kHigh) == 0) continue;
            for (std::size_t k = i; k < i + 8; ++k)
                if (lower(text[k]) == first && matchesAt(text.data() + k)) return true;
        }
        // The positions left over, fewer than eight, are checked one at a time.
        for (; i < starts; ++i)
            if (lower(text[i]) == first && matchesAt(text.data() + i)) return true;
        return false;
    }
};

// Whether text holds needle. The texts are a few dozen bytes, shorter than
// what a library search sets itself up for.
bool holds(std::string_view text, std::string_view needle)
{
    if (needle.empty()) return true;
    if (needle.size() > text.size()) return false;
    const char first = needle.front();
    const std::size_t rest = needle.size() - 1;
    // The last position where the needle still fits. Starting past it would read beyond the text.
    const char* const last = text.data() + (text.size() - needle.size());
    for (const char* p = text.data(); p <= last; ++p) {
        if (*p != first) continue;
        std::size_t k = 0;
        while (k < rest && p[1 + k] == needle[1 + k]) ++k;
        if (k == rest) return true;
    }
    return false;
}

// Tests a single term, without its negation; matches applies t.negated. hay folds the entry's word
// texts lazily and is shared by every term of one matches call.
bool termHolds(const TTerm& t, const TMPEGAudio& item, bool checked, bool here, THaystack& hay,
               TTextEncoding encoding)
{
    switch (t.kind) {
    case TKind::Words:
        return hay.contains(t.needle);
    case TKind::Contains:
    case TKind::Exact: {
        // A field the haystack does not hold is read through the term's value function and folded
        // anew for each call.
        if (t.field >= kWordTexts) return otherFieldHolds(t, item, encoding);
        const std::string_view text = hay.text(t.field);
        return t.kind == TKind::Exact ? text == t.needle : holds(text, t.needle);
    }
    case TKind::Number: {
        const auto v = number(item, t.field);
        // An entry without a value for the field never matches a number term, whatever the range.
        return v && *v >= t.lo && *v <= t.hi;
    }
    case TKind::State:
        switch (t.state) {
        case TTerm::TState::Checked:
            return checked;
        case TTerm::TState::Unchecked:
            return !checked;
        case TTerm::TState::Valid:
            return item.IsValid();
        case TTerm::TState::Invalid:
            return !item.IsValid();
        case TTerm::TState::Here:
            return here;
        }
    }
    return false;
}

} // namespace

// Surrounding space is trimmed before folding, so field:="x" compares against the value without
// its padding.
bool otherFieldHolds(const TTerm& t, const TMPEGAudio& item, TTextEncoding encoding)
{
    const std::string text = foldRecord(encoding, trimmed(t.value(item)));
    return t.kind == TKind::Exact ? text == t.needle : text.find(t.needle) != std::string::npos;
}

TQuery::TQuery() = default;

bool TQuery::matches(const TMPEGAudio& item, bool checked, bool here) const
{
    // A query with no alternatives, whether empty or reset after an error, matches every entry.
    if (m_alternatives.empty()) return true;
    THaystack hay(item, m_encoding, m_asciiLowers);
    for (const auto& terms : m_alternatives) {
        bool all = true;
        for (const TTerm& t : terms)
            if (termHolds(t, item, checked, here, hay, m_encoding) == t.negated) {
                all = false;
                break;
            }
        // Alternatives are ORed: the first one whose terms all hold decides, and the rest are not
        // tested.
        if (all) return true;
    }
    return false;
}

// Must be called before matches; compileQuery always does this, on success and on failure alike.
void TQuery::setEncoding(TTextEncoding encoding)
{
    m_encoding = encoding;
    m_asciiLowers = asciiFoldsToLowerCase(encoding);
}

// True when some term, negated or not, reads is:here. Only then must the caller pass a real here
// flag, such as one worked out by findPresence.
bool TQuery::needsPresence() const
{
    for (const auto& terms : m_alternatives)
        for (const TTerm& t : terms)
            if (t.kind == TKind::State && t.state == TTerm::TState::Here) return true;
    return false;
}

// ---- compiling ----

struct TCompiler {
    std::string_view q;
    std::size_t i = 0;
    std::string error;

    // Characters, not bytes, from 1: the user counts what they see.
    std::string at(std::size_t byte) const
    {
        // Every byte that is not a UTF-8 continuation byte starts a character. For 'é:' the colon
        // is at byte 2 and is reported as character 2.
        std::size_t chars = 1;
        for (std::size_t k = 0; k < byte && k < q.size(); ++k)
            if ((static_cast<unsigned char>(q[k]) & 0xC0) != 0x80) ++chars;
        return " at " + std::to_string(chars);
    }
    bool fail(const std::string& what, std::size_t byte)
    {
        // Later failures leave the first message standing, so the user sees the earliest problem.
        if (error.empty()) error = what + at(byte);
        return false;
    }

    // Space, and tab through carriage return.
    static bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    // A bare word also ends at '|' and at '"', so 'a|b' is two alternatives and 'a"b c"' is two
    // terms.
    static bool wordEnd(char c) { return space(c) || c == '|' || c == '"'; }
    static bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    std::size_t bareEnd(std::size_t from) const
    {
        while (from < q.size() && !wordEnd(q[from])) ++from;
        return from;
    }

    // A quoted text starting at the quote at i; i moves past the closing one.
    bool quoted(std::string_view& text)
    {
        const std::size_t open = i;
        // The quoted text runs to the next quote; there is no escape for a quote inside.
        const auto close = q.find('"', open + 1);
        if (close == std::string_view::npos) return fail("unclosed quote", open);
        text = q.substr(open + 1, close - open - 1);
        i = close + 1;
        return true;
    }

    bool compile(TQuery& query)
    {
        // Each inner vector is one alternative, and its terms are ANDed. For 'a b | c' this gives
        // [[a, b], [c]].
        std::vector<std::vector<TTerm>> alternatives(1);
        std::size_t lastBar = 0;
        for (;;) {
            while (i < q.size() && space(q[i])) ++i;
            if (i >= q.size()) break;
            if (q[i] == '|') {
                // A '|' with nothing before it, such as '| a' or 'a || b', is refused at that bar.
                if (alternatives.back().empty()) return fail("empty alternative", i);
                lastBar = i++;
                alternatives.emplace_back();
                continue;
            }
            TTerm t;
            if (!term(t)) return false;
            alternatives.back().push_back(std::move(t));
        }
        if (alternatives.back().empty()) {
            // A trailing bar, as in 'a |', is blamed on the last bar. A query with no terms at all
            // ends with no alternatives and matches everything.
            if (alternatives.size() > 1) return fail("empty alternative", lastBar);
            alternatives.clear();
        }
        query.m_alternatives = std::move(alternatives);
        return true;
    }

    bool term(TTerm& t)
    {
        const std::size_t start = i;
        if (q[i] == '-') {
            t.negated = true;
            // A '-' at the end, or followed by a space or a bar, negates nothing.
            if (++i >= q.size() || space(q[i]) || q[i] == '|')
                return fail("'-' with nothing to negate", start);
        }
        if (q[i] == '"') {
            std::string_view text;
            if (!quoted(text)) return false;
            t.kind = TKind::Words;
            t.needle = foldUtf8(text);
            return true;
        }
        // A field's name is a run of letters, digits and stars, as the
        // macro names are, directly followed by a colon.
        std::size_t k = i;
        // The name must start with a letter, so '2:30' is taken as a bare word.
        if (letter(q[k])) {
            while (k < q.size() && (letter(q[k]) || (q[k] >= '0' && q[k] <= '9') || q[k] == '*'))
                ++k;
        }
        // Anything shaped like name:value is a field term, and an unknown name is an error rather
        // than a word.
        if (k > i && k < q.size() && q[k] == ':') return field(t, q.substr(i, k - i), k + 1);
        const std::size_t end = bareEnd(i);
        t.kind = TKind::Words;
        t.needle = foldUtf8(q.substr(i, end - i));
        i = end;
        return true;
    }

    bool field(TTerm& t, std::string_view name, std::size_t valueAt)
    {
        const std::size_t nameAt = i;
        i = valueAt;
        std::string lower(name);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Both 'is' and its state are case-insensitive, so 'IS:Here' is taken as is:here.
        if (lower == "is") {
            const std::size_t end = bareEnd(i);
            std::string value(q.substr(i, end - i));
            for (char& c : value)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            t.kind = TKind::State;
            if (value == "checked")
                t.state = TTerm::TState::Checked;
            else if (value == "unchecked")
                t.state = TTerm::TState::Unchecked;
            else if (value == "valid")
                t.state = TTerm::TState::Valid;
            else if (value == "invalid")
                t.state = TTerm::TState::Invalid;
            else if (value == "here")
                t.state = TTerm::TState::Here;
            else if (value.empty())
                return fail("missing state after 'is:'", i);
            else
                return fail("unknown state '" + value + "'", i);
            i = end;
            return true;
        }

        // Fields are the audio-file rows of the macro table, so the names
        // learnt for templates work here too.
        const TMacroDefinitions& table = MacroDefinitions();
        const int row = table.Find(name);
        // Only rows below 40 whose kind is mkItem can be fields. A name found anywhere else is
        // reported as unknown at its first character.
        if (row < 0 || row >= 40 || table.Items(row).Kind != mkItem)
            return fail("unknown field '" + std::string(name) + "'", nameAt);
        const TMacro& macro = table.Items(row);

        bool exact = false;
        // A leading '=' asks for the whole field to equal the value; number fields ignore it.
        if (i < q.size() && q[i] == '=') {
            exact = true;
            ++i;
        }
        const std::size_t valueStart = i;
        std::string_view value;
        bool wasQuoted = false;
        if (i < q.size() && q[i] == '"') {
            if (!quoted(value)) return false;
            wasQuoted = true;
        } else {
            const std::size_t end = bareEnd(i);
            value = q.substr(i, end - i);
            i = end;
        }
        // A quoted empty value is allowed, so Comment:="" finds entries whose comment is empty; a
        // bare empty value is refused.
        if (value.empty() && !wasQuoted)
            return fail("missing value after '" + std::string(name) + ":'", valueStart);

        const std::string& n = macro.Name;
        static const std::pair<const char*, int> kNumbers[] = {
            {"Year", fYearNr},           {"Track", fTrack},       {"Duration", fDuration},
            {"Length", fLength},         {"LengthKB", fLengthKB}, {"BitRate", fBitRate},
            {"SampleRate", fSampleRate}, {"GenreNr", fGenreNr},   {"LayerNr", fLayerNr},
        };
        for (const auto& [rowName, f] : kNumbers)
            if (n == rowName) {
                t.kind = TKind::Number;
                t.field = f;
                // Positions in errors skip the opening quote so that they point at the number
                // itself.
                return range(t, value, wasQuoted ? valueStart + 1 : valueStart);
            }

        static const std::pair<const char*, int> kTexts[] = {
            {"Artist", fArtist},           {"Title", fTitle}, {"Album", fAlbum},
            {"Comment", fComment},         {"Genre", fGenre}, {"FileName", fFileName},
            {"VolumeLabel", fVolumeLabel},
        };
        t.kind = exact ? TKind::Exact : TKind::Contains;
        t.field = fOther;
        for (const auto& [rowName, f] : kTexts)
            if (n == rowName) t.field = f;
        if (t.field == fOther) {
            if (const auto* fn = std::get_if<TItemFunction>(&macro.Handler))
                t.value = *fn;
            else
                t.value = [](const TMPEGAudio&) { return std::string(); };
        }
        t.needle = foldUtf8(value);
        return true;
    }

    // One number of the field's kind: digits; for Duration also m:ss and
    // h:mm:ss; for Length also a k or M suffix.
    bool parseNumber(int field, std::string_view s, std::int64_t& v) const
    {
        auto digits = [](std::string_view d, std::int64_t& out) {
            // At most 18 digits, so out * 10 + digit stays below 2^63 and no overflow check is
            // needed here.
            if (d.empty() || d.size() > 18) return false;
            out = 0;
            for (const char c : d) {
                if (c < '0' || c > '9') return false;
                out = out * 10 + (c - '0');
            }
            return true;
        };
        // 1:02:03 gives ((1 * 60) + 2) * 60 + 3 = 3723, and 90:05 gives 5405. A part that is
        // empty, as in '1:', fails the digit check.
        if (field == fDuration && s.find(':') != std::string_view::npos) {
            std::vector<std::string_view> parts;
            std::size_t from = 0;
            for (;;) {
                const auto colon = s.find(':', from);
                parts.push_back(s.substr(from, colon - from));
                if (colon == std::string_view::npos) break;
                from = colon + 1;
            }
            if (parts.size() > 3) return false;
            std::int64_t total = 0;
            for (std::size_t p = 0; p < parts.size(); ++p) {
                std::int64_t part;
                if (!digits(parts[p], part)) return false;
                // Only the first part may exceed a clock's two digits.
                if (p > 0 && (parts[p].size() != 2 || part > 59)) return false;
                // Checked before multiplying, so total * 60 + part never passes kMax.
                if (total > (kMax - part) / 60) return false;
                total = total * 60 + part;
            }
            v = total;
            return true;
        }
        std::int64_t scale = 1;
        // 4k gives 4096 and 2M gives 2097152. A suffix with no digits before it leaves an empty
        // string, which fails.
        if (field == fLength && !s.empty()) {
            const char last = s.back();
            if (last == 'k' || last == 'K') scale = 1024;
            if (last == 'm' || last == 'M') scale = 1048576;
            if (scale != 1) s.remove_suffix(1);
        }
        if (!digits(s, v)) return false;
        // Refuses a value whose scaled size would pass kMax.
        if (v > kMax / scale) return false;
        v *= scale;
        return true;
    }

    bool range(TTerm& t, std::string_view value, std::size_t at)
    {
        auto bad = [&](std::string_view part, std::size_t where) {
            return fail("malformed number '" + std::string(part) + "'", where);
        };
        std::size_t op = 0;
        // The two-character operators are tried first, because '>' is also a prefix of '>='.
        for (const char* o : {">=", "<=", ">", "<"})
            if (value.starts_with(o)) {
                op = std::strlen(o);
                break;
            }
        if (op) {
            std::int64_t v;
            const std::string_view rest = value.substr(op);
            if (!parseNumber(t.field, rest, v)) return bad(rest, at + op);
            const char c0 = value[0];
            const bool orEqual = op == 2;
            if (c0 == '>') {
                // Strict bounds become inclusive ones: >5 gives lo 6, and <5 gives hi 4.
                t.lo = orEqual ? v : v + 1;
                t.hi = kMax;
            } else {
                t.lo = kMin;
                t.hi = orEqual ? v : v - 1;
            }
            return true;
        }
        const auto dots = value.find("..");
        if (dots == std::string_view::npos) {
            std::int64_t v;
            if (!parseNumber(t.field, value, v)) return bad(value, at);
            t.lo = t.hi = v;
            return true;
        }
        const std::string_view left = value.substr(0, dots);
        const std::string_view right = value.substr(dots + 2);
        // One open end is allowed, as in '..7' or '3..'. An end that is left out keeps kMin or
        // kMax, and a low end above the high end matches nothing.
        if (left.empty() && right.empty()) return fail("a range needs at least one end", at);
        t.lo = kMin;
        t.hi = kMax;
        if (!left.empty() && !parseNumber(t.field, left, t.lo)) return bad(left, at);
        if (!right.empty() && !parseNumber(t.field, right, t.hi)) return bad(right, at + dots + 2);
        return true;
    }
};

TCompiled compileQuery(std::string_view utf8, TTextEncoding encoding)
{
    TCompiled result;
    TCompiler c{utf8, 0, {}};
    if (!c.compile(result.query)) {
        // A failed query is reset to empty, so a caller that ignores result.error matches every
        // entry rather than some of them.
        result.query = TQuery();
        result.error = c.error;
    }
    result.query.setEncoding(encoding);
    return result;
}

} // namespace qnlv::find
