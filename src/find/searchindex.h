#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "audio/mpegaudio.h"
#include "query.h"

namespace qnlv::find {

// What a query reads of a catalogue's entries, made once and kept apart from
// them: the folded word texts of many entries in one block of memory, so a
// word is looked for in one pass over all of them instead of folding every
// entry's texts again for every query, and the numbers in columns of their
// own. Entries are known by their position when the index was started, which
// stays theirs however the list is ordered afterwards.
//
// The index reads an entry's record only while it is extended, and for the
// few fields it does not hold when a query needs them; the entries must stay
// in place and unchanged meanwhile (their check marks aside, which come from
// the caller). One thread at a time may extend it; a complete index may be
// searched by several.
class TSearchIndex {
public:
    TSearchIndex() = default;
    // The entries' texts are in encoding.
    explicit TSearchIndex(std::vector<const TMPEGAudio*> entries, TTextEncoding encoding = {});
    TTextEncoding encoding() const { return m_encoding; }

    // Indexes the entries not yet indexed, a block at a time, until all are
    // or stop is requested; what was done stays done. Answers whether the
    // index is complete. Without the memory for it, the index gives back
    // what it took, fails for good and answers false.
    bool extend(std::stop_token stop = {});
    bool complete() const { return m_indexed == m_entries.size() && !m_failed; }
    bool failed() const { return m_failed; }
    std::size_t size() const { return m_entries.size(); }
    const TMPEGAudio& entry(std::size_t i) const { return *m_entries[i]; }

    // The word texts the index holds, in the order it keeps them.
    enum TText { tArtist, tTitle, tAlbum, tComment, tYear, tGenre, tFileName, tVolumeLabel };
    // An indexed entry's text, trimmed of spaces and folded as finding
    // folds: artist and title as the list shows them, the file name without
    // its folders, the label without its serial number.
    std::string_view text(std::size_t entry, TText which) const;
    // What text() holds for an entry, before it is folded.
    static std::string_view sourceText(const TMPEGAudio& item, TText which);

    // One flag per entry, by index position: whether the query selects it,
    // checked[i] being entry i's check state as the caller sees it and
    // here[i] whether it is here (see presence.h); an entry past the end of
    // either is not. Nothing when stopped. The index must be complete.
    std::optional<std::vector<std::uint8_t>> select(const TQuery& query,
                                                    std::span<const std::uint8_t> checked,
                                                    std::span<const std::uint8_t> here,
                                                    std::stop_token stop = {}) const;

    // Entries in one block: few enough that a stop is seen within
    // milliseconds, many enough that a word's search runs mostly inside
    // the string search.
    static constexpr std::size_t kBlockEntries = 32768;

private:
    using TTerm = TQuery::TTerm;
    using TFlags = std::vector<std::uint8_t>;

    // The folded word texts of kBlockEntries entries (fewer in the last), in
    // order, each text followed by a zero byte. An entry's texts start at
    // starts[k]; ends[k][f] is where its text f ends, from that start, so a
    // zero byte inside a record text can never be taken for the end of one.
    struct TBlock {
        std::size_t first = 0;
        std::string bytes;
        std::vector<std::uint32_t> starts; // one more than entries: the end
        std::vector<std::array<std::uint16_t, 8>> ends;
    };

    void apply(const TTerm& t, std::span<const std::uint8_t> checked,
               std::span<const std::uint8_t> here, TFlags& alive, std::size_t& count,
               std::stop_token stop) const;
    void applyText(const TTerm& t, TFlags& alive, bool scanAll, std::stop_token stop) const;
    bool holdsInEntry(const TTerm& t, const TBlock& b, std::size_t k) const;
    void extendBlock();

    std::vector<const TMPEGAudio*> m_entries;
    TTextEncoding m_encoding;
    std::size_t m_indexed = 0;
    bool m_failed = false;
    std::vector<TBlock> m_blocks;
    std::vector<char> m_scratch; // while blocks are made
    // Numbers by field; a Year that is no number is -1.
    std::vector<std::int16_t> m_year;
    std::vector<std::uint8_t> m_track, m_genre, m_layer, m_valid;
    std::vector<std::uint16_t> m_duration;
    std::vector<std::int32_t> m_length, m_bitRate, m_sampleRate;
};

} // namespace qnlv::find
