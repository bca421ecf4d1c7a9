#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qnlv::find {

// Finding compares texts in one folded form on both sides: UTF-8, letter case
// gone and accents taken off (é -> e, ß -> ss, æ -> ae, ø -> o). Record texts
// are Windows-1252 and fold byte by byte through a table; the query is UTF-8
// and folds character by character to the same bytes, so a needle found in a
// folded text is found in the text as the user reads it.

// The most bytes one Windows-1252 byte folds to (the euro sign's UTF-8).
inline constexpr std::size_t kMaxFoldedPerByte = 3;

// Appends the folded form of Windows-1252 bytes to out, which must have room
// for kMaxFoldedPerByte bytes per input byte; returns the bytes written.
std::size_t foldCp1252Into(std::string_view cp1252, char* out);
std::string foldCp1252(std::string_view cp1252);

// The folded form of UTF-8 text. Bytes that are not UTF-8 become U+FFFD,
// which no record text folds to, so they match nothing.
std::string foldUtf8(std::string_view utf8);

} // namespace qnlv::find
