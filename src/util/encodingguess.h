#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "textencoding.h"

namespace qnlv {

// How well a catalogue's texts read as words in one encoding: the sum over
// its words that hold a byte above ASCII of their characters above ASCII,
// counted positive for a word that reads as a word of some language (less
// its letters that the language seldom uses) and negative for one that
// cannot (scripts mixed in one word, symbols or undefined bytes between
// letters, capitals in the middle, letters no single alphabet holds
// together). Words of plain ASCII read the same in every code page and do
// not count.
struct TEncodingScore {
    TTextEncoding encoding;
    long score = 0;
};

struct TEncodingGuess {
    // The single-byte code page the texts read best in; current when none
    // reads better.
    TTextEncoding best;
    // Whether best is not current and reads so much better that the viewer
    // should offer to switch.
    bool clearlyBetter = false;
    long currentScore = 0;
    // Each single-byte code page, in the order of TTextEncoding::all().
    std::vector<TEncodingScore> scores;
};

// texts are record texts as stored (titles, artists, albums, comments).
// Only their first megabyte above plain ASCII is looked at, so a guess over
// a huge catalogue costs no more than one over a big one.
TEncodingGuess guessEncoding(std::span<const std::string_view> texts, TTextEncoding current);

} // namespace qnlv
