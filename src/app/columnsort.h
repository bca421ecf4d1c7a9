#pragma once

#include <cstddef>
#include <span>
#include <stop_token>
#include <vector>

#include "audio/mpegaudio.h"

namespace qnlv {

// The order that sorts entries by one of the window's columns (the list
// model's column numbers), as positions: position i of the sorted list is
// the entry now at order[i]. Reads only the entries' records, so it may run
// on a thread of its own; stopped, it answers an empty order. Each column sorts by what it means,
// not by the text it shows: texts folded as finding folds them, TIME by the duration, LENGTH by the
// exact size, VOLUME by label and then path. Entries with equal keys keep their present order, in
// either direction.
std::vector<std::size_t> columnOrder(std::span<const TMPEGAudio* const> items, int column,
                                     bool descending, std::stop_token stop = {});

} // namespace qnlv
