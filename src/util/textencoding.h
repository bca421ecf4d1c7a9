#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qnlv {

// Catalogues written on Windows hold their texts in the writer's ANSI code
// page, which the file does not name; most are Windows-1252, but a catalogue
// made in Moscow or Tokyo is not. The viewer keeps the bytes as they are and
// converts at the edges with the encoding the user (or the detector) chose.
enum class TEncodingId : std::uint8_t {
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    Windows874,
    Windows932,
    Windows936,
    Windows949,
    Windows950,
    Utf8,
};

class TTextEncoding {
public:
    // Windows-1252, what a catalogue holds unless someone says otherwise.
    constexpr TTextEncoding() = default;
    constexpr explicit TTextEncoding(TEncodingId id) : m_id(id) {}

    constexpr TEncodingId id() const { return m_id; }
    // "Windows-1251", "UTF-8": the name shown to the user and accepted back.
    std::string_view name() const;
    // What the code page is for: "Cyrillic", "Central European", "Japanese".
    std::string_view description() const;
    // 1251, 932; 65001 for UTF-8, as Windows numbers it.
    int codePage() const;
    // One byte per character: a cut never splits one and every byte is a
    // character (or a hole in the code page).
    bool isSingleByte() const;

    // Every supported encoding, single-byte code pages first.
    static std::span<const TTextEncoding> all();

    friend constexpr bool operator==(TTextEncoding, TTextEncoding) = default;

private:
    TEncodingId m_id = TEncodingId::Windows1252;
};

// A name as a user types it: "windows-1251", "cp1251", "1251", "utf-8",
// "utf8", "shift_jis", "gbk", "big5", in any letter case. An unknown name
// leaves encoding empty and error holds one sentence naming the known ones.
struct TEncodingName {
    std::optional<TTextEncoding> encoding;
    std::string error;
    bool ok() const { return encoding.has_value(); }
};
TEncodingName parseTextEncoding(std::string_view name);

// The result of a conversion. Nothing is dropped or replaced without being
// counted: lost is how many characters could not be carried over, firstLost
// the byte offset in the input of the first of them (npos when none).
struct TConverted {
    std::string text;
    std::size_t lost = 0;
    std::size_t firstLost = std::string::npos;
};

// Record text to UTF-8. Bytes that are no character in the encoding become
// U+FFFD, one per byte, and are counted. In a single-byte code page a byte
// 0x80..0x9F that the page leaves undefined reads as the C1 control of the
// same value, as Windows reads it, so such bytes survive a round trip.
//
// All conversions may run on several threads at once.
TConverted toUtf8(TTextEncoding encoding, std::string_view bytes);

// Record text appended to out as UTF-8, as toUtf8 converts it: for writers
// that gather their output, and the fastest form for Windows-1252.
void appendAsUtf8(TTextEncoding encoding, std::string& out, std::string_view bytes);
inline std::string asUtf8(TTextEncoding encoding, std::string_view bytes)
{
    std::string out;
    appendAsUtf8(encoding, out, bytes);
    return out;
}

// UTF-8 to record text. Characters the encoding cannot hold, and bytes that
// are not UTF-8, are written as "?" and counted, so a caller can refuse or
// warn before anything is stored.
TConverted fromUtf8(TTextEncoding encoding, std::string_view utf8);

// The length of the longest start of text that fits capacity bytes and ends
// on a character boundary: what to store in a field of that capacity
// without leaving half a character at its end.
std::size_t fitToCapacity(TTextEncoding encoding, std::string_view text, std::size_t capacity);

// Characters, not bytes, for laying texts out in columns: how many the text
// holds, and how many bytes its first count characters take (all of it when
// it holds fewer). A byte that starts no character counts as one.
std::size_t characterCount(TTextEncoding encoding, std::string_view text);
std::size_t bytesOfCharacters(TTextEncoding encoding, std::string_view text, std::size_t count);

} // namespace qnlv
