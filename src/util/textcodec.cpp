/*
 * Converts between Windows-1252 bytes and UTF-8, and checks and escapes UTF-8. kHigh carries the
 * 32 code points of bytes 0x80..0x9F, and every other byte is its own code point in both
 * directions. decodeUtf8At is the strict decoder under isUtf8, utf8WithEscapes and settingToUtf8,
 * while utf8ToCp1252 uses looser checks of its own. settingFromUtf8 uses settingToUtf8 to keep a
 * setting's stored bytes when they read as the new value.
 */
#include "textcodec.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qnlv {
namespace {

// Code points of bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int toCp1252(char32_t cp)
{
    // Outside these ranges, a linear search of the 32 entries gives 0x80 plus the index of a
    // match.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp) return static_cast<int>(0x80 + i);
    // -1 means no byte of the code page.
    return -1;
}

} // namespace

std::string cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // reserve is only a floor, because bytes above 0x7F take more than one byte in UTF-8.
    appendCp1252AsUtf8(out, bytes);
    return out;
}

void appendCp1252AsUtf8(std::string& out, std::string_view bytes)
{
    // Runs of ASCII, most of any text, go over in one append each.
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t run = i;
        // Eight bytes at a time while none has its high bit set.
        for (std::uint64_t word; run + 8 <= bytes.size(); run += 8) {
            // memcpy reads the word without alignment demands. Any byte with its high bit set
            // makes the AND nonzero, and the byte loop below finds it.
            std::memcpy(&word, bytes.data() + run, 8);
            if (word & 0x8080808080808080u) break;
        }
        while (run < bytes.size() && static_cast<std::uint8_t>(bytes[run]) < 0x80) ++run;
        // The ASCII run from i goes out in one append; it is empty when a high byte starts it.
        out.append(bytes.data() + i, run - i);
        if (run == bytes.size()) return;
        const auto b = static_cast<std::uint8_t>(bytes[run]);
        // 0x80..0x9F look up kHigh, and 0xA0..0xFF are their own code point.
        if (b < 0xA0)
            appendUtf8(out, kHigh[b - 0x80]);
        else
            appendUtf8(out, b);
        i = run + 1;
    }
}

std::string utf8ToCp1252(std::string_view utf8, std::size_t* lost)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t missing = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<std::uint8_t>(utf8[i]);
        char32_t cp = 0;
        std::size_t len = 0;
        // The lead byte's top bits set the length. A continuation byte, or 0xF8 and above, leaves
        // len at 0 and counts as one bad byte.
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            len = 4;
        }
        // A sequence cut off by the end of the text counts as bad too.
        bool ok = len > 0 && i + len <= utf8.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto c = static_cast<std::uint8_t>(utf8[i + k]);
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        // Each bad byte gives one '?' and the scan moves on one byte, so a broken sequence can
        // give several.
        if (!ok) {
            out += '?';
            ++missing;
            ++i;
            continue;
        }
        i += len;
        // Example: C3 A9 decodes to (3 << 6) | 0x29 = 0xE9, which maps to byte 0xE9. A code point
        // toCp1252 lacks becomes '?'.
        const int mapped = toCp1252(cp);
        if (mapped < 0) {
            out += '?';
            ++missing;
        } else {
            out += static_cast<char>(mapped);
        }
    }
    // lost may be null when no count is wanted.
    if (lost) *lost = missing;
    return out;
}

char32_t decodeUtf8At(std::string_view s, std::size_t i, std::size_t& n)
{
    // i must be below s.size(). n is 0 on every failure, which tells a failed decode from a real
    // U+0000 with n 1.
    const auto b0 = static_cast<unsigned char>(s[i]);
    n = 0;
    if (b0 < 0x80) {
        n = 1;
        return b0;
    }
    std::size_t len;
    char32_t cp;
    // 0xC0, 0xC1 and 0xF5 and above are refused as lead bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, values past 0x10FFFF and surrogates fail: E0 80 80 decodes to 0, below
    // 0x800, and is refused.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    n = len;
    return cp;
}

bool isUtf8(std::string_view bytes)
{
    // An empty text counts as UTF-8.
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len;
        decodeUtf8At(bytes, i, len);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t cp)
{
    // Example: 0xE9 is below 0x800, so it becomes 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string settingToUtf8(std::string_view stored)
{
    // Bytes that read as UTF-8 are taken as UTF-8, and any others as Windows-1252.
    return isUtf8(stored) ? std::string(stored) : cp1252ToUtf8(stored);
}

std::string settingFromUtf8(std::string_view utf8, std::string_view stored)
{
    // Keeps the stored bytes when they read as the new value, so an unchanged setting keeps its
    // bytes; otherwise the UTF-8 value is stored.
    return settingToUtf8(stored) == utf8 ? std::string(stored) : std::string(utf8);
}

std::string utf8WithEscapes(std::string_view bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len;
        decodeUtf8At(bytes, i, len);
        // Valid sequences are copied through, and each byte that starts none becomes \xNN, so 0xFF
        // gives "\xFF".
        if (len != 0) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            const auto b = static_cast<unsigned char>(bytes[i++]);
            out += "\\x";
            out += kDigits[b >> 4];
            out += kDigits[b & 15];
        }
    }
    return out;
}

} // namespace qnlv
