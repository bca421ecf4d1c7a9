#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/textencoding.h"

namespace qnlv::find {

// Finding compares texts in one folded form on both sides: UTF-8, letter case
// gone and accents taken off (é -> e, ß -> ss, æ -> ae, ø -> o, Ł -> l,
// Ё -> е, Ά -> α, ς -> σ), combining marks dropped. Record texts in a
// single-byte code page fold byte by byte through a table; the query is
// UTF-8 and folds character by character to the same bytes, so a needle
// found in a folded text is found in the text as the user reads it.

// The most bytes one Windows-1252 byte folds to (the euro sign's UTF-8).
inline constexpr std::size_t kMaxFoldedPerByte = 3;

// Appends the folded form of Windows-1252 bytes to out, which must have room
// for kMaxFoldedPerByte bytes per input byte; returns the bytes written.
std::size_t foldCp1252Into(std::string_view cp1252, char* out);
std::string foldCp1252(std::string_view cp1252);

// The folded form of UTF-8 text. Bytes that are not UTF-8 become U+FFFD,
// which no record text folds to, so they match nothing. Into out, with room
// for kMaxFoldedPerByte bytes per input byte; returns the bytes written.
std::size_t foldUtf8Into(std::string_view utf8, char* out);
std::string foldUtf8(std::string_view utf8);

// Record text in the catalogue's encoding, folded into out, which must have
// room for kMaxFoldedPerByte bytes per input byte; returns the bytes written.
// Single-byte code pages take the byte-table path, Windows-1252 exactly as
// foldCp1252Into; the others go through UTF-8.
std::size_t foldRecordInto(TTextEncoding encoding, std::string_view bytes, char* out);
std::string foldRecord(TTextEncoding encoding, std::string_view bytes);

// Whether a record text in encoding made only of bytes below 0x80 folds to
// itself with A to Z lowered, and nothing else: such a text can be searched
// for a folded ASCII needle where it lies, without folding it first.
bool asciiFoldsToLowerCase(TTextEncoding encoding);

} // namespace qnlv::find
