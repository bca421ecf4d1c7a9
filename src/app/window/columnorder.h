#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

#include "audio/mpegaudio.h"
#include "find/searchindex.h"
#include "util/textencoding.h"

namespace qnlv {

// A complete search index of the entries, where the texts it holds are read
// instead of the entries': (*positions)[i] is the index position of the
// entry now at position i (no positions: the same).
struct TIndexedTexts {
    std::shared_ptr<const find::TSearchIndex> index;
    std::shared_ptr<const std::vector<std::uint32_t>> positions;
    // What the index read the entries' texts as when it folded them; an
    // index folded in another encoding than the list's is not used.
    TTextEncoding encoding;
};

// What a sort keeps for the next one: its buffers, some 72 MB for a million
// entries. Memory fresh from the system is slow to touch the first time, and
// a window that hands the same space to each of its sorts pays that once.
// One sort at a time uses a space.
struct TColumnSortSpace;
std::shared_ptr<TColumnSortSpace> makeColumnSortSpace();

// The order that sorts entries by one of the window's columns (the list
// model's column numbers), as positions: position i of the sorted list is
// the entry now at order[i]. Reads only the entries' records and the index,
// so it may run on a thread of its own; stopped, it answers an empty order.
// Each column sorts by what it means, not by the text it shows: texts trimmed
// of spaces and folded as finding folds them (their bytes read in encoding,
// so letters of every script order by their folded UTF-8 forms), TIME by the
// duration, LENGTH
// by the exact size, VOLUME by label and then path. Entries with equal keys
// keep their present order, in either direction.
std::vector<std::size_t> columnOrder(std::span<const TMPEGAudio* const> items, int column,
                                     bool descending, std::stop_token stop = {},
                                     const TIndexedTexts& indexed = {}, TTextEncoding encoding = {},
                                     TColumnSortSpace* space = nullptr);

} // namespace qnlv
