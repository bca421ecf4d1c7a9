#include "searchindex.h"

#include "fields.h"
#include "fold.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace qnlv::find {

namespace {

using TKind = TQuery::TTerm::TKind;

// Room for one entry's folded word texts and their zero bytes.
constexpr std::size_t kEntryRoom = (255 + 7 * 30 + 32) * kMaxFoldedPerByte + kWordTexts;

// Entries a loop over single entries handles between two looks at the stop.
constexpr std::size_t kStride = 65536;

const char* findIn(const char* from, const char* to, std::string_view needle)
{
#if defined(__GLIBC__)
    // glibc's search skips through the bytes several at a time.
    return static_cast<const char*>(
        memmem(from, static_cast<std::size_t>(to - from), needle.data(), needle.size()));
#else
    const std::string_view hay(from, static_cast<std::size_t>(to - from));
    const auto at = hay.find(needle);
    return at == std::string_view::npos ? nullptr : from + at;
#endif
}

// Cheap terms first: each one leaves fewer entries for the dearer ones.
int cost(const TQuery::TTerm& t)
{
    switch (t.kind) {
    case TKind::State:
    case TKind::Number:
        return 0;
    case TKind::Exact:
        return t.field < kWordTexts ? 1 : 3;
    case TKind::Words:
    case TKind::Contains:
        return t.field < kWordTexts || t.kind == TKind::Words ? 2 : 3;
    }
    return 3;
}

} // namespace

TSearchIndex::TSearchIndex(std::vector<const TMPEGAudio*> entries, TTextEncoding encoding)
    : m_entries(std::move(entries)), m_encoding(encoding)
{
}

bool TSearchIndex::extend(std::stop_token stop)
{
    while (!complete()) {
        if (m_failed || stop.stop_requested()) return false;
        try {
            extendBlock();
        } catch (const std::bad_alloc&) {
            m_failed = true;
            m_blocks = {};
            m_scratch = {};
            m_year = {};
            m_duration = {};
            for (auto* column : {&m_track, &m_genre, &m_layer, &m_valid}) *column = {};
            for (auto* column : {&m_length, &m_bitRate, &m_sampleRate}) *column = {};
            return false;
        }
    }
    return true;
}

void TSearchIndex::extendBlock()
{
    if (m_indexed == 0) {
        // Room for everything but the texts at once, so no column moves
        // while it grows and nothing below but the texts can run short.
        const std::size_t n = m_entries.size();
        m_blocks.reserve((n + kBlockEntries - 1) / kBlockEntries);
        for (auto* column : {&m_track, &m_genre, &m_layer, &m_valid}) column->reserve(n);
        m_year.reserve(n);
        m_duration.reserve(n);
        for (auto* column : {&m_length, &m_bitRate, &m_sampleRate}) column->reserve(n);
    }
    TBlock b;
    b.first = m_indexed;
    const std::size_t count = std::min(kBlockEntries, m_entries.size() - m_indexed);
    b.starts.reserve(count + 1);
    b.ends.reserve(count);
    // The texts are folded into room kept from block to block and then
    // copied once into memory of their exact size: a block's own memory is
    // neither copied while it grows nor touched twice.
    std::size_t used = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const TMPEGAudio& item = *m_entries[b.first + k];
        if (m_scratch.size() < used + kEntryRoom)
            m_scratch.resize(std::max(m_scratch.size() * 2, used + kEntryRoom));
        char* const room = m_scratch.data();
        b.starts.push_back(static_cast<std::uint32_t>(used));
        const std::size_t start = used;
        std::array<std::uint16_t, 8> ends{};
        for (int f = 0; f < kWordTexts; ++f) {
            used += foldRecordInto(m_encoding, recordText(item, f), room + used);
            ends[static_cast<std::size_t>(f)] = static_cast<std::uint16_t>(used - start);
            room[used++] = '\0';
        }
        b.ends.push_back(ends);
    }
    b.starts.push_back(static_cast<std::uint32_t>(used));
    b.bytes.assign(m_scratch.data(), used);
    // The numbers go in once the texts are made, into room taken before, so
    // a block that runs out of memory leaves no column longer than another.
    for (std::size_t k = 0; k < count; ++k) {
        const TMPEGAudio& item = *m_entries[b.first + k];
        const TMPEGAudioRecord& r = item.Record;
        const auto year = number(item, fYearNr);
        m_year.push_back(static_cast<std::int16_t>(year ? *year : -1));
        m_track.push_back(r.Track);
        m_genre.push_back(r.Genre);
        m_layer.push_back(r.Layer);
        m_valid.push_back(item.IsValid() ? 1 : 0);
        m_duration.push_back(r.Duration.get());
        m_length.push_back(r.FileLength.get());
        m_bitRate.push_back(r.BitRate.get());
        m_sampleRate.push_back(r.SampleRate.get());
    }
    m_blocks.push_back(std::move(b));
    m_indexed += count;
    if (complete()) m_scratch = {};
}

std::optional<std::vector<std::uint8_t>> TSearchIndex::select(const TQuery& query,
                                                              std::span<const std::uint8_t> checked,
                                                              std::span<const std::uint8_t> here,
                                                              std::stop_token stop) const
{
    const std::size_t n = m_entries.size();
    if (query.selectsAll()) return TFlags(n, 1);
    TFlags selected(n, 0);
    TFlags alive(n);
    for (const auto& terms : query.m_alternatives) {
        // What an earlier alternative selected needs no second look.
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i) count += alive[i] = selected[i] ^ 1;
        std::vector<const TTerm*> order;
        for (const TTerm& t : terms) order.push_back(&t);
        std::stable_sort(order.begin(), order.end(),
                         [](const TTerm* a, const TTerm* b) { return cost(*a) < cost(*b); });
        for (const TTerm* t : order) {
            if (count == 0) break;
            apply(*t, checked, here, alive, count, stop);
            if (stop.stop_requested()) return std::nullopt;
        }
        for (std::size_t i = 0; i < n; ++i) selected[i] |= alive[i];
    }
    return selected;
}

void TSearchIndex::apply(const TTerm& t, std::span<const std::uint8_t> checked,
                         std::span<const std::uint8_t> here, TFlags& alive, std::size_t& count,
                         std::stop_token stop) const
{
    const std::size_t n = m_entries.size();
    const std::uint8_t negated = t.negated ? 1 : 0;
    // Keeps the entries still in the running for which holds answers what the
    // term asks, over a whole column at once.
    const auto keep = [&](auto holds) {
        for (std::size_t i = 0; i < n; ++i)
            alive[i] &= static_cast<std::uint8_t>(holds(i) ^ negated);
    };
    const auto inRange = [&](const auto& column) {
        keep([&](std::size_t i) { return column[i] >= t.lo && column[i] <= t.hi ? 1 : 0; });
    };
    switch (t.kind) {
    case TKind::State:
        switch (t.state) {
        case TTerm::TState::Checked:
        case TTerm::TState::Unchecked: {
            const std::uint8_t wanted = t.state == TTerm::TState::Checked ? 1 : 0;
            keep([&](std::size_t i) {
                return (i < checked.size() && checked[i] != 0 ? 1 : 0) == wanted ? 1 : 0;
            });
            break;
        }
        case TTerm::TState::Valid:
            keep([&](std::size_t i) { return m_valid[i]; });
            break;
        case TTerm::TState::Invalid:
            keep([&](std::size_t i) { return m_valid[i] ^ 1; });
            break;
        case TTerm::TState::Here:
            keep([&](std::size_t i) { return i < here.size() && here[i] != 0 ? 1 : 0; });
            break;
        }
        break;
    case TKind::Number:
        switch (t.field) {
        case fYearNr:
            keep([&](std::size_t i) {
                return m_year[i] >= 0 && m_year[i] >= t.lo && m_year[i] <= t.hi ? 1 : 0;
            });
            break;
        case fTrack:
            inRange(m_track);
            break;
        case fDuration:
            inRange(m_duration);
            break;
        case fLength:
            inRange(m_length);
            break;
        case fLengthKB:
            keep([&](std::size_t i) {
                const std::int64_t kb = m_length[i] / 1024;
                return kb >= t.lo && kb <= t.hi ? 1 : 0;
            });
            break;
        case fBitRate:
            inRange(m_bitRate);
            break;
        case fSampleRate:
            inRange(m_sampleRate);
            break;
        case fGenreNr:
            inRange(m_genre);
            break;
        case fLayerNr:
            inRange(m_layer);
            break;
        default:
            keep([](std::size_t) { return 0; });
            break;
        }
        break;
    case TKind::Words:
    case TKind::Contains:
    case TKind::Exact:
        if (t.kind != TKind::Words && t.field >= kWordTexts) {
            // A row the index does not hold: asked of the entry itself, and
            // only of the entries still in the running.
            for (std::size_t i = 0; i < n; ++i) {
                if (i % kStride == 0 && stop.stop_requested()) return;
                if (alive[i])
                    alive[i] =
                        static_cast<std::uint8_t>(otherFieldHolds(t, *m_entries[i], m_encoding) ^ negated);
            }
        } else {
            // A search through every byte pays when many entries are left;
            // for a few, their own texts are quicker to look at.
            applyText(t, alive, t.kind != TKind::Exact && count * 32 >= n, stop);
        }
        break;
    }
    count = 0;
    for (std::size_t i = 0; i < n; ++i) count += alive[i];
}

// The texts are stored in the order of the fields that make them.
static_assert(int{TSearchIndex::tArtist} == int{fArtist} &&
              int{TSearchIndex::tTitle} == int{fTitle} &&
              int{TSearchIndex::tFileName} == int{fFileName} &&
              int{TSearchIndex::tVolumeLabel} == int{fVolumeLabel} &&
              int{TSearchIndex::tVolumeLabel} + 1 == int{kWordTexts});

std::string_view TSearchIndex::text(std::size_t entry, TText which) const
{
    const TBlock& b = m_blocks[entry / kBlockEntries];
    const std::size_t k = entry % kBlockEntries;
    const auto& ends = b.ends[k];
    const auto f = static_cast<std::size_t>(which);
    const std::size_t from = f == 0 ? 0 : ends[f - 1] + 1u;
    return std::string_view(b.bytes).substr(b.starts[k] + from, ends[f] - from);
}

std::string_view TSearchIndex::sourceText(const TMPEGAudio& item, TText which)
{
    return recordText(item, which);
}

bool TSearchIndex::holdsInEntry(const TTerm& t, const TBlock& b, std::size_t k) const
{
    const char* base = b.bytes.data() + b.starts[k];
    const auto& ends = b.ends[k];
    const auto text = [&](int f) {
        const std::size_t from = f == 0 ? 0 : ends[static_cast<std::size_t>(f) - 1] + 1u;
        return std::string_view(base + from, ends[static_cast<std::size_t>(f)] - from);
    };
    switch (t.kind) {
    case TKind::Words:
        for (int f = 0; f < kWordTexts; ++f)
            if (text(f).find(t.needle) != std::string_view::npos) return true;
        return false;
    case TKind::Contains:
        return text(t.field).find(t.needle) != std::string_view::npos;
    case TKind::Exact:
        return text(t.field) == t.needle;
    default:
        return false;
    }
}

void TSearchIndex::applyText(const TTerm& t, TFlags& alive, bool scanAll,
                             std::stop_token stop) const
{
    const std::uint8_t negated = t.negated ? 1 : 0;
    if (!scanAll) {
        for (const TBlock& b : m_blocks) {
            if (stop.stop_requested()) return;
            for (std::size_t k = 0; k + 1 < b.starts.size(); ++k) {
                std::uint8_t& a = alive[b.first + k];
                if (a) a = static_cast<std::uint8_t>(holdsInEntry(t, b, k) ^ negated);
            }
        }
        return;
    }
    // Every text contains the empty one.
    if (t.needle.empty()) {
        if (negated) std::fill(alive.begin(), alive.end(), std::uint8_t{0});
        return;
    }
    const std::string_view needle = t.needle;
    const bool anyField = t.kind == TKind::Words;
    TFlags hit(alive.size(), 0);
    for (const TBlock& b : m_blocks) {
        if (stop.stop_requested()) return;
        const char* const base = b.bytes.data();
        const char* const end = base + b.bytes.size();
        std::size_t k = 0;
        const char* from = base;
        while (const char* p = findIn(from, end, needle)) {
            const auto at = static_cast<std::uint32_t>(p - base);
            while (b.starts[k + 1] <= at) ++k;
            const std::uint32_t start = b.starts[k];
            const std::uint32_t next = b.starts[k + 1];
            const std::size_t offset = at - start;
            const auto& ends = b.ends[k];
            // The text the find starts in; a find that starts on a text's
            // zero byte belongs to that text and does not fit inside it.
            std::size_t f = 0;
            while (f + 1 < kWordTexts && offset > ends[f]) ++f;
            const bool fits = offset + needle.size() <= ends[f];
            if (anyField) {
                if (fits) {
                    hit[b.first + k] = 1;
                    from = base + next;
                } else {
                    from = p + 1;
                }
            } else if (static_cast<int>(f) < t.field) {
                from = base + start + ends[static_cast<std::size_t>(t.field) - 1] + 1;
            } else if (static_cast<int>(f) > t.field) {
                from = base + next;
            } else if (fits) {
                hit[b.first + k] = 1;
                from = base + next;
            } else {
                from = p + 1;
            }
            if (from >= end) break;
        }
    }
    for (std::size_t i = 0; i < alive.size(); ++i)
        alive[i] &= static_cast<std::uint8_t>(hit[i] ^ negated);
}

} // namespace qnlv::find
