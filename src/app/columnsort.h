#pragma once

#include <cstddef>
#include <vector>

#include "catalogue/audiolist.h"

namespace qnlv {

// The order that sorts a list by one of the window's columns (the list
// model's column numbers), as the list's positions: position i of the sorted
// list is the entry now at order[i]. Each column sorts by what it means, not
// by the text it shows: texts folded as finding folds them, TIME by the
// duration, LENGTH by the exact size, VOLUME by label and then path. Entries
// with equal keys keep their present order, in either direction.
std::vector<std::size_t> columnOrder(const TMPEGAudioList& list, int column, bool descending);

} // namespace qnlv
