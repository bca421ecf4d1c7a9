#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qnlv {

// Records hold Windows-1252 bytes; the file system and the terminal speak
// UTF-8. The five bytes Windows-1252 leaves undefined map to the C1 controls
// of the same value, so every byte string survives a round trip.
std::string cp1252ToUtf8(std::string_view bytes);
// The same, appended to out.
void appendCp1252AsUtf8(std::string& out, std::string_view bytes);

// Characters Windows-1252 cannot hold become "?"; lost counts them.
std::string utf8ToCp1252(std::string_view utf8, std::size_t* lost = nullptr);

// Appends the code point cp as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

// One character of strict UTF-8 at s[i]; its length in n, 0 when the bytes
// there are no character.
char32_t decodeUtf8At(std::string_view s, std::size_t i, std::size_t& n);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view bytes);

// Settings files written here hold UTF-8; older ones, written on Windows, hold
// Windows-1252. A value that is not valid UTF-8 is taken to be the latter.
std::string settingToUtf8(std::string_view stored);

// What to store for the text utf8 where stored was read: the very bytes read
// when the text is what they say, so an untouched value survives whatever
// its encoding; UTF-8 for a changed value, so nothing typed is lost.
std::string settingFromUtf8(std::string_view utf8, std::string_view stored);

// The bytes as UTF-8 text for a message, each byte that is not part of a
// valid sequence written as "\xNN".
std::string utf8WithEscapes(std::string_view bytes);

} // namespace qnlv
