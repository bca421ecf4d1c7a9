#include "fold.h"

#include "util/letters.h"
#include "util/textcodec.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace qnlv::find {

namespace {

struct TFolded {
    std::uint8_t size = 0;
    char bytes[kMaxFoldedPerByte] = {};
};

// Letters of 0xC0..0xFF without their accents; "" keeps the character (the
// multiplication and division signs).
constexpr const char* kLatin1Letters[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",
};

using TFoldTable = std::array<TFolded, 256>;

void setFolded(TFoldTable& table, int byte, std::string_view folded)
{
    TFolded& f = table[static_cast<std::size_t>(byte)];
    f.size = static_cast<std::uint8_t>(folded.size());
    std::memcpy(f.bytes, folded.data(), folded.size());
}

TFoldTable makeTable()
{
    TFoldTable table{};
    auto set = [&](int byte, std::string_view folded) { setFolded(table, byte, folded); };
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        set(b, cp1252ToUtf8(std::string_view(&c, 1)));
    }
    for (int b = 'A'; b <= 'Z'; ++b) {
        const char lower = static_cast<char>(b - 'A' + 'a');
        set(b, std::string_view(&lower, 1));
    }
    for (int b = 0xC0; b <= 0xFF; ++b)
        if (*kLatin1Letters[b - 0xC0]) set(b, kLatin1Letters[b - 0xC0]);
    set(0x83, "f"); // florin sign, a hooked f
    set(0x8A, "s"); // S caron
    set(0x9A, "s");
    set(0x8C, "oe");
    set(0x9C, "oe");
    set(0x8E, "z");
    set(0x9E, "z");
    set(0x9F, "y"); // Y diaeresis
    set(0xA0, " "); // a no-break space is a space to anyone typing a query
    return table;
}

const TFoldTable& table()
{
    static const TFoldTable t = makeTable();
    return t;
}

// U+0100..U+017F (Latin Extended-A) by their base letters, for queries typed
// with letters Windows-1252 lacks: "ł" still finds "l". 'J' stands for "ij"
// and 'O' for "oe".
constexpr std::string_view kExtendedA =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiJJjjkkkllllllllll"
    "nnnnnnnnnooooooOOrrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(kExtendedA.size() == 128);

// U+1EA0..U+1EF9, the Vietnamese letters with two marks, by base letter.
constexpr std::string_view kVietnamese = "aaaaaaaaaaaaaaaaaaaaaaaaeeeeeeeeeeeeeeeeiiii"
                                         "oooooooooooooooooooooooouuuuuuuuuuuuuuyyyyyyyy";
static_assert(kVietnamese.size() == 0x1EFA - 0x1EA0);

// Greek and Cyrillic small letters without their tonos, dialytika or
// breve: a query typed without them finds the words written with them.
// The Russian й keeps its breve: to a Russian reader it is a letter of its
// own, not an и with a mark.
char32_t withoutMarks(char32_t lower)
{
    switch (lower) {
    case 0x3AC:
        return 0x3B1; // ά
    case 0x3AD:
        return 0x3B5; // έ
    case 0x3AE:
        return 0x3B7; // ή
    case 0x3AF:
    case 0x390:
    case 0x3CA:
        return 0x3B9; // ί ΐ ϊ
    case 0x3CC:
        return 0x3BF; // ό
    case 0x3CD:
    case 0x3B0:
    case 0x3CB:
        return 0x3C5; // ύ ΰ ϋ
    case 0x3CE:
        return 0x3C9; // ώ
    case 0x3C2:
        return 0x3C3; // final sigma
    case 0x450:
    case 0x451:
        return 0x435; // ѐ ё
    case 0x453:
        return 0x433; // ѓ
    case 0x457:
        return 0x456; // ї
    case 0x45C:
        return 0x43A; // ќ
    case 0x45D:
        return 0x438; // ѝ
    case 0x45E:
        return 0x443; // ў
    default:
        return lower;
    }
}

// What folding writes is at most three bytes of UTF-8 a character.
char* putUtf8(char* p, char32_t cp)
{
    if (cp < 0x80) {
        *p++ = static_cast<char>(cp);
        return p;
    }
    if (cp < 0x800) {
        *p++ = static_cast<char>(0xC0 | (cp >> 6));
    } else {
        *p++ = static_cast<char>(0xE0 | (cp >> 12));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    return p;
}

char* putAscii(char* p, std::string_view ascii)
{
    std::memcpy(p, ascii.data(), ascii.size());
    return p + ascii.size();
}

// Folds one character, ch being its UTF-8, to p.
char* foldChar(char32_t cp, std::string_view ch, char* p)
{
    // Kana, Han, Hangul and the rest above have no case and no accents here.
    if (cp >= 0x2E80) return putAscii(p, ch);
    if (cp >= 0x100 && cp < 0x180) {
        const char base = kExtendedA[cp - 0x100];
        return putAscii(p, base == 'J' ? "ij" : base == 'O' ? "oe" : std::string_view(&base, 1));
    }
    if (cp >= 0x1EA0 && cp < 0x1EFA) return putAscii(p, kVietnamese.substr(cp - 0x1EA0, 1));
    switch (cp) {
    case 0x1E9E:
        return putAscii(p, "ss"); // capital sharp s
    case 0x1A0:
    case 0x1A1:
        return putAscii(p, "o");
    case 0x1AF:
    case 0x1B0:
        return putAscii(p, "u");
    case 0x218:
    case 0x219:
        return putAscii(p, "s"); // Romanian s and t with comma below
    case 0x21A:
    case 0x21B:
        return putAscii(p, "t");
    default:
        break;
    }
    const TLetter letter = letterOf(cp);
    if (letter.script == TScript::Mark) return p;
    if (letter.script == TScript::Greek || letter.script == TScript::Cyrillic)
        return putUtf8(p, withoutMarks(letter.lower));
    // Windows-1252 holds nothing above U+2122; the kana and Han of a
    // Japanese or Chinese catalogue need not ask.
    if (cp < 0x2200) {
        std::size_t lost = 0;
        const std::string byte = utf8ToCp1252(ch, &lost);
        if (lost == 0 && byte.size() == 1) return p + foldCp1252Into(byte, p);
    }
    // A letter no other rule knows still loses its case.
    if (letter.script != TScript::None && letter.lower != cp) return putUtf8(p, letter.lower);
    return putAscii(p, ch);
}

std::size_t foldWithTable(const TFoldTable& t, std::string_view bytes, char* out)
{
    char* p = out;
    std::size_t i = 0;
    // Most texts are plain ASCII, where folding only lowers A to Z: eight
    // bytes at a time, the letters found by carries that stay inside a byte.
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    const auto byByte = [&](std::string_view chunk) {
        for (const char c : chunk) {
            const TFolded& f = t[static_cast<unsigned char>(c)];
            if (f.size == 1) {
                *p++ = f.bytes[0];
            } else {
                std::memcpy(p, f.bytes, kMaxFoldedPerByte);
                p += f.size;
            }
        }
    };
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, bytes.data() + i, 8);
        if (x & kHigh) {
            byByte(bytes.substr(i, 8));
            continue;
        }
        const std::uint64_t atLeastA = x + (0x80 - 'A') * kOnes;
        const std::uint64_t aboveZ = x + (0x7F - 'Z') * kOnes;
        x |= (atLeastA & ~aboveZ & kHigh) >> 2;
        std::memcpy(p, &x, 8);
        p += 8;
    }
    byByte(bytes.substr(i));
    return static_cast<std::size_t>(p - out);
}

// Every single-byte page folds through a table of its own, made by folding
// the UTF-8 of each of its bytes: the same rules as for a query, at the speed
// of a lookup.
TFoldTable makeTableFor(TTextEncoding encoding)
{
    TFoldTable t{};
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        setFolded(t, b, foldUtf8(toUtf8(encoding, std::string_view(&c, 1)).text));
    }
    return t;
}

const TFoldTable& tableFor(TTextEncoding encoding)
{
    constexpr std::size_t kPages = static_cast<std::size_t>(TEncodingId::Windows874) + 1;
    static std::array<std::once_flag, kPages> once;
    static std::array<TFoldTable, kPages> tables;
    const auto i = static_cast<std::size_t>(encoding.id());
    std::call_once(once[i], [&] { tables[i] = makeTableFor(encoding); });
    return tables[i];
}

} // namespace

std::size_t foldCp1252Into(std::string_view cp1252, char* out)
{
    return foldWithTable(table(), cp1252, out);
}

std::string foldCp1252(std::string_view cp1252)
{
    std::string out(cp1252.size() * kMaxFoldedPerByte, '\0');
    out.resize(foldCp1252Into(cp1252, out.data()));
    return out;
}

namespace {

// Latin, Greek and Cyrillic, where nearly every letter of a catalogue in
// UTF-8 lies, folded once by the rules above: a UTF-8 text then folds at the
// speed of a lookup too.
constexpr char32_t kTabled = 0x500;
struct TTabledFolds {
    std::array<TFolded, kTabled> folded{};
    std::array<bool, kTabled> tabled{};
};

const TTabledFolds& tabledFolds()
{
    static const TTabledFolds t = [] {
        TTabledFolds m;
        for (char32_t cp = 0; cp < kTabled; ++cp) {
            if (cp >= 0xD800 && cp < 0xE000) continue;
            char ch[4];
            const auto chLength = static_cast<std::size_t>(putUtf8(ch, cp) - ch);
            char room[16];
            const auto size =
                static_cast<std::size_t>(foldChar(cp, std::string_view(ch, chLength), room) - room);
            if (size > kMaxFoldedPerByte) continue;
            m.folded[cp].size = static_cast<std::uint8_t>(size);
            std::memcpy(m.folded[cp].bytes, room, size);
            m.tabled[cp] = true;
        }
        return m;
    }();
    return t;
}

} // namespace

std::size_t foldUtf8Into(std::string_view utf8, char* out)
{
    const TFoldTable& ascii = table();
    const TTabledFolds& folds = tabledFolds();
    char* p = out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            *p++ = ascii[b].bytes[0];
            ++i;
            continue;
        }
        std::size_t n;
        const char32_t cp = decodeUtf8At(utf8, i, n);
        if (n == 0) {
            p = putUtf8(p, 0xFFFD);
            ++i;
            continue;
        }
        if (cp < kTabled && folds.tabled[cp]) {
            const TFolded& f = folds.folded[cp];
            std::memcpy(p, f.bytes, kMaxFoldedPerByte);
            p += f.size;
        } else {
            p = foldChar(cp, utf8.substr(i, n), p);
        }
        i += n;
    }
    return static_cast<std::size_t>(p - out);
}

std::string foldUtf8(std::string_view utf8)
{
    std::string out(utf8.size() * kMaxFoldedPerByte, '\0');
    out.resize(foldUtf8Into(utf8, out.data()));
    return out;
}

std::size_t foldRecordInto(TTextEncoding encoding, std::string_view bytes, char* out)
{
    if (encoding == TTextEncoding(TEncodingId::Windows1252)) return foldCp1252Into(bytes, out);
    if (encoding.isSingleByte()) return foldWithTable(tableFor(encoding), bytes, out);
    if (encoding.id() == TEncodingId::Utf8) return foldUtf8Into(bytes, out);
    // No character of these pages folds to more UTF-8 than it reads as, and
    // none reads as more than three bytes per byte.
    return foldUtf8Into(toUtf8(encoding, bytes).text, out);
}

bool asciiFoldsToLowerCase(TTextEncoding encoding)
{
    // Every byte on its own: folding an ASCII text goes character by
    // character in every encoding read here.
    for (int b = 0; b < 0x80; ++b) {
        const char c = static_cast<char>(b);
        char folded[3 * kMaxFoldedPerByte];
        const std::size_t size = foldRecordInto(encoding, std::string_view(&c, 1), folded);
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (size != 1 || folded[0] != lower) return false;
    }
    return true;
}

std::string foldRecord(TTextEncoding encoding, std::string_view bytes)
{
    std::string out(bytes.size() * kMaxFoldedPerByte, '\0');
    out.resize(foldRecordInto(encoding, bytes, out.data()));
    return out;
}

} // namespace qnlv::find
