#include "fold.h"

#include "util/textcodec.h"

#include <array>
#include <cstdint>
#include <cstring>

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

std::array<TFolded, 256> makeTable()
{
    std::array<TFolded, 256> table{};
    auto set = [&](int byte, std::string_view folded) {
        TFolded& f = table[static_cast<std::size_t>(byte)];
        f.size = static_cast<std::uint8_t>(folded.size());
        std::memcpy(f.bytes, folded.data(), folded.size());
    };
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
    set(0x83, "f");  // florin sign, a hooked f
    set(0x8A, "s");  // S caron
    set(0x9A, "s");
    set(0x8C, "oe");
    set(0x9C, "oe");
    set(0x8E, "z");
    set(0x9E, "z");
    set(0x9F, "y");  // Y diaeresis
    set(0xA0, " ");  // a no-break space is a space to anyone typing a query
    return table;
}

const std::array<TFolded, 256>& table()
{
    static const std::array<TFolded, 256> t = makeTable();
    return t;
}

// U+0100..U+017F (Latin Extended-A) by their base letters, for queries typed
// with letters Windows-1252 lacks: "ł" still finds "l". 'J' stands for "ij"
// and 'O' for "oe".
constexpr std::string_view kExtendedA = "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiJJjjkkkllllllllll"
                                        "nnnnnnnnnooooooOOrrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(kExtendedA.size() == 128);

} // namespace

std::size_t foldCp1252Into(std::string_view cp1252, char* out)
{
    const auto& t = table();
    char* p = out;
    std::size_t i = 0;
    // Most texts are plain ASCII, where folding only lowers A to Z: eight
    // bytes at a time, the letters found by carries that stay inside a byte.
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    const auto byByte = [&](std::string_view bytes) {
        for (const char c : bytes) {
            const TFolded& f = t[static_cast<unsigned char>(c)];
            if (f.size == 1) {
                *p++ = f.bytes[0];
            } else {
                std::memcpy(p, f.bytes, kMaxFoldedPerByte);
                p += f.size;
            }
        }
    };
    for (; i + 8 <= cp1252.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, cp1252.data() + i, 8);
        if (x & kHigh) {
            byByte(cp1252.substr(i, 8));
            continue;
        }
        const std::uint64_t atLeastA = x + (0x80 - 'A') * kOnes;
        const std::uint64_t aboveZ = x + (0x7F - 'Z') * kOnes;
        x |= (atLeastA & ~aboveZ & kHigh) >> 2;
        std::memcpy(p, &x, 8);
        p += 8;
    }
    byByte(cp1252.substr(i));
    return static_cast<std::size_t>(p - out);
}

std::string foldCp1252(std::string_view cp1252)
{
    std::string out(cp1252.size() * kMaxFoldedPerByte, '\0');
    out.resize(foldCp1252Into(cp1252, out.data()));
    return out;
}

std::string foldUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t n;
        const char32_t cp = decodeUtf8At(utf8, i, n);
        if (n == 0) {
            appendUtf8(out, 0xFFFD);
            ++i;
            continue;
        }
        const std::string_view ch = utf8.substr(i, n);
        i += n;
        if (cp >= 0x100 && cp < 0x180) {
            const char base = kExtendedA[cp - 0x100];
            out += base == 'J' ? "ij" : base == 'O' ? "oe" : std::string(1, base);
            continue;
        }
        if (cp == 0x1E9E) { // capital sharp s
            out += "ss";
            continue;
        }
        std::size_t lost = 0;
        const std::string byte = utf8ToCp1252(ch, &lost);
        if (lost == 0 && byte.size() == 1) {
            char folded[kMaxFoldedPerByte];
            out.append(folded, foldCp1252Into(byte, folded));
        } else {
            // No record text holds this character, so its case cannot matter.
            out.append(ch);
        }
    }
    return out;
}

} // namespace qnlv::find
