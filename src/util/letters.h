#pragma once

#include <cstdint>

namespace qnlv {

// What the viewer needs to know about a character to fold it for finding and
// to judge whether a text reads as words: the alphabetic scripts of the
// Windows code pages, their letter case and lower-case forms. Not a Unicode
// database: anything outside these scripts is no letter here.
enum class TScript : std::uint8_t {
    None, // not a letter: digits, punctuation, symbols, controls
    Mark, // a combining mark, part of the letter before it
    Latin,
    Greek,
    Cyrillic,
    Hebrew,
    Arabic,
    Thai,
    Cjk, // Han, kana and Hangul: scripts without case
};

enum class TLetterCase : std::uint8_t { None, Upper, Lower };

struct TLetter {
    TScript script = TScript::None;
    TLetterCase letterCase = TLetterCase::None;
    char32_t lower = 0; // the lower-case form; the character itself when it has none
};

TLetter letterOf(char32_t cp);

inline bool isLetterOrMark(char32_t cp)
{
    return letterOf(cp).script != TScript::None;
}

} // namespace qnlv
