#include "window/columnorder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <numeric>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "find/fold.h"
#include "find/searchindex.h"
#include "window/listmodel.h"

namespace qnlv {
namespace {

using TItems = std::span<const TMPEGAudio* const>;

// Entries between two looks at the stop token while keys are made.
constexpr std::size_t kChunk = 65536;

// The folded texts of all entries one after another in one buffer: no
// allocation per entry, and the keys take about what their bytes take.
class TFoldedTexts {
public:
    TFoldedTexts(std::size_t entries, TTextEncoding encoding) : m_encoding(encoding)
    {
        m_ends.reserve(entries);
    }

    void add(std::string_view text)
    {
        // Neighbours often share a text (a disc's label, an album's artist):
        // its folded bytes are taken again rather than made again.
        if (!m_ends.empty() && text == m_last) {
            const std::size_t from = m_ends.size() == 1 ? 0 : m_ends[m_ends.size() - 2];
            m_bytes.append(m_bytes, from, m_ends.back() - from);
            m_ends.push_back(m_bytes.size());
            return;
        }
        m_last = text;
        char buffer[256 * find::kMaxFoldedPerByte];
        if (text.size() <= 256)
            m_bytes.append(buffer, find::foldRecordInto(m_encoding, text, buffer));
        else
            m_bytes += find::foldRecord(m_encoding, text);
        if (m_ends.size() == 1024) {
            // Room for the rest, judged by the first texts, so the buffer
            // is seldom copied while it grows.
            m_bytes.reserve(m_bytes.size() / 1024 * (m_ends.capacity() + m_ends.capacity() / 8));
        }
        m_ends.push_back(m_bytes.size());
    }
    std::string_view operator[](std::size_t i) const
    {
        const std::size_t from = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_bytes).substr(from, m_ends[i] - from);
    }

private:
    TTextEncoding m_encoding;
    std::string m_bytes;
    std::vector<std::size_t> m_ends;
    std::string_view m_last; // as the entry holds it, which outlives this
};

// Sorts by a total order (keys tied by position), so any correct sort gives
// the one answer: the two halves sort on two threads and are merged.
template <class It, class Less> void sortInTwo(It begin, It end, Less less)
{
    const auto mid = begin + (end - begin) / 2;
    if (end - begin >= static_cast<std::ptrdiff_t>(2 * kChunk)) {
        try {
            {
                std::jthread other([&] { std::sort(begin, mid, less); });
                std::sort(mid, end, less);
            }
            std::inplace_merge(begin, mid, end, less);
            return;
        } catch (const std::system_error&) {
            // No second thread to be had: the halves may be half sorted,
            // which the whole sort below does not mind.
        }
    }
    std::sort(begin, end, less);
}

// Orders by a 32-bit number per entry, ties in their present order. Number
// and position go together in one 64-bit word, which a stable radix sort
// orders by the number's bytes from the lowest, skipping the bytes every
// number shares: a duration takes two passes over 8 MB, a size four. Key
// maps an entry to a number whose unsigned order is the wanted order.
template <class MakeKey>
std::vector<std::size_t> orderBy(TItems items, bool descending, std::stop_token stop,
                                 MakeKey makeKey)
{
    constexpr int kBytes = 4;
    std::vector<std::uint64_t> keyed;
    keyed.reserve(items.size());
    std::array<std::array<std::size_t, 256>, kBytes> counts{};
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i % kChunk == 0 && stop.stop_requested()) return {};
        const std::uint32_t key = descending ? ~makeKey(*items[i]) : makeKey(*items[i]);
        keyed.push_back(std::uint64_t{key} << 32 | i);
        for (int b = 0; b < kBytes; ++b)
            ++counts[static_cast<std::size_t>(b)][key >> (8 * b) & 0xFF];
    }
    std::vector<std::uint64_t> other(keyed.size());
    for (int b = 0; b < kBytes; ++b) {
        std::array<std::size_t, 256>& c = counts[static_cast<std::size_t>(b)];
        if (std::find(c.begin(), c.end(), keyed.size()) != c.end()) continue; // all the same
        std::size_t sum = 0;
        for (std::size_t& n : c) sum += std::exchange(n, sum);
        const int shift = 32 + 8 * b;
        for (const std::uint64_t k : keyed) other[c[k >> shift & 0xFF]++] = k;
        keyed.swap(other);
    }
    std::vector<std::size_t> order(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i] & 0xFFFFFFFFu;
    return order;
}

// Eight bytes of a text from a position on, as one number that orders as the
// bytes do (unsigned, a shorter text first when the rest is equal).
std::uint64_t packed(std::string_view text, std::size_t from)
{
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < 8; ++k)
        v = v << 8 | (from + k < text.size() ? static_cast<unsigned char>(text[from + k]) : 0u);
    return v;
}

// Texts sort by sixteen bytes at a time, held as two numbers beside the
// entry's position, so that no comparison touches the texts themselves: all
// entries by their first sixteen bytes, then each run of entries whose bytes
// so far are equal by their next sixteen, and so on to the end of the texts,
// then by the second texts where there are two (VOLUME: label, then path).
// Each round reads every text it looks at once, rather than once per
// comparison. The position breaks the last ties, so the order is stable
// while the sort itself need not be. first(i) and second(i) are the texts of
// the entry at position i; walk(add) calls add(first(i), i) for every
// position, in whatever order reads the texts' memory best.
template <class First, class Second, class Walk>
std::vector<std::size_t> sortTexts(std::size_t n, bool descending, std::stop_token stop,
                                   bool twoTexts, First first, Second second, Walk walk)
{
    struct TLead {
        std::uint64_t hi;
        std::uint64_t lo;
        std::uint32_t size; // of the text from the bytes held on, 17 for more than sixteen
        std::uint32_t at;
    };
    const auto lead = [](std::string_view text, std::size_t from, std::size_t at) {
        const std::size_t rest = text.size() > from ? text.size() - from : 0;
        return TLead{packed(text, from), packed(text, from + 8),
                     static_cast<std::uint32_t>(std::min<std::size_t>(rest, 17)),
                     static_cast<std::uint32_t>(at)};
    };
    std::vector<TLead> leads;
    leads.reserve(n);
    const bool walked = walk([&](std::string_view text, std::size_t at) {
        if (leads.size() % kChunk == 0 && stop.stop_requested()) return false;
        leads.push_back(lead(text, 0, at));
        return true;
    });
    if (!walked || stop.stop_requested()) return {};
    const auto sameBytes = [](const TLead& x, const TLead& y) {
        return x.hi == y.hi && x.lo == y.lo && x.size == y.size;
    };
    const auto before = [&](const TLead& x, const TLead& y) {
        if (x.hi != y.hi) return (x.hi < y.hi) != descending;
        if (x.lo != y.lo) return (x.lo < y.lo) != descending;
        // A text that ends here comes before one that goes on.
        if (x.size != y.size) return (x.size < y.size) != descending;
        return x.at < y.at;
    };
    sortInTwo(leads.begin(), leads.end(), before);

    // Runs still tied: which text they are tied on, and from which byte on.
    struct TRun {
        std::size_t begin, end;
        bool second;
        std::size_t from;
    };
    std::vector<TRun> runs;
    const auto findRuns = [&](std::size_t begin, std::size_t end, bool second, std::size_t from) {
        for (std::size_t b = begin; b < end;) {
            std::size_t e = b + 1;
            while (e < end && sameBytes(leads[b], leads[e])) ++e;
            if (e - b > 1) {
                if (leads[b].size == 17)
                    runs.push_back({b, e, second, from + 16});
                else if (twoTexts && !second)
                    runs.push_back({b, e, true, 0});
                // Otherwise the texts are equal: the positions have ordered them.
            }
            b = e;
        }
    };
    findRuns(0, leads.size(), false, 0);
    while (!runs.empty()) {
        if (stop.stop_requested()) return {};
        const TRun run = runs.back();
        runs.pop_back();
        for (std::size_t i = run.begin; i < run.end; ++i) {
            const std::size_t at = leads[i].at;
            leads[i] = lead(run.second ? second(at) : first(at), run.from, at);
        }
        sortInTwo(leads.begin() + static_cast<std::ptrdiff_t>(run.begin),
                  leads.begin() + static_cast<std::ptrdiff_t>(run.end), before);
        findRuns(run.begin, run.end, run.second, run.from);
    }
    std::vector<std::size_t> order(leads.size());
    for (std::size_t i = 0; i < leads.size(); ++i) order[i] = leads[i].at;
    return order;
}

using TTexts = std::pair<std::string_view, std::string_view>;

// The entries' texts folded once into buffers of their own, then sorted.
template <class MakeKey>
std::vector<std::size_t> orderByText(TItems items, bool descending, std::stop_token stop,
                                     TTextEncoding encoding, bool twoTexts, MakeKey makeKey)
{
    // Folding reads every entry: the two halves are read on two threads.
    const std::size_t mid = items.size() >= 2 * kChunk ? items.size() / 2 : items.size();
    struct THalf {
        TFoldedTexts first, second;
        bool done = false;
    };
    const auto fold = [&](THalf& half, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if ((i - from) % kChunk == 0 && stop.stop_requested()) return;
            const TTexts texts = makeKey(*items[i]);
            half.first.add(texts.first);
            if (twoTexts) half.second.add(texts.second);
        }
        half.done = true;
    };
    THalf low{TFoldedTexts(mid, encoding), TFoldedTexts(twoTexts ? mid : 0, encoding)};
    THalf high{TFoldedTexts(items.size() - mid, encoding),
               TFoldedTexts(twoTexts ? items.size() - mid : 0, encoding)};
    if (mid < items.size()) {
        bool highFailed = false;
        try {
            std::jthread other([&] {
                try {
                    fold(high, mid, items.size());
                } catch (const std::bad_alloc&) {
                    highFailed = true;
                }
            });
            fold(low, 0, mid);
        } catch (const std::system_error&) {
            // No second thread to be had: this one reads both halves below.
        }
        if (highFailed) throw std::bad_alloc();
    }
    if (stop.stop_requested()) return {};
    if (!low.done) fold(low, 0, mid);
    if (!high.done) fold(high, mid, items.size());
    if (!low.done || !high.done || stop.stop_requested()) return {};
    const auto first = [&](std::size_t i) { return i < mid ? low.first[i] : high.first[i - mid]; };
    const auto second = [&](std::size_t i) {
        return i < mid ? low.second[i] : high.second[i - mid];
    };
    return sortTexts(items.size(), descending, stop, twoTexts, first, second, [&](auto add) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!add(first(i), i)) return false;
        return true;
    });
}

} // namespace

std::vector<std::size_t> columnOrder(TItems items, int column, bool descending,
                                     std::stop_token stop, const TIndexedTexts& indexed,
                                     TTextEncoding encoding)
{
    // The index holds these texts folded already, one after another: read
    // there, they cost neither a fold nor a visit to every entry.
    if (indexed.index && indexed.index->complete() && indexed.index->size() == items.size() &&
        indexed.encoding == encoding) {
        const find::TSearchIndex& index = *indexed.index;
        const std::vector<std::uint32_t>* const positions = indexed.positions.get();
        const auto sortBy = [&](find::TSearchIndex::TText which) {
            const auto text = [&](std::size_t i) {
                return index.text(positions ? (*positions)[i] : i, which);
            };
            // The index is read in its own order, front to back, and each
            // text is given the list position of its entry.
            std::vector<std::uint32_t> positionOf;
            if (positions) {
                positionOf.resize(positions->size());
                for (std::size_t i = 0; i < positions->size(); ++i)
                    positionOf[(*positions)[i]] = static_cast<std::uint32_t>(i);
            }
            return sortTexts(items.size(), descending, stop, false, text, text, [&](auto add) {
                for (std::size_t e = 0; e < index.size(); ++e)
                    if (!add(index.text(e, which), positions ? positionOf[e] : e)) return false;
                return true;
            });
        };
        switch (column) {
        case TAudioListModel::colArtist:
            return sortBy(find::TSearchIndex::tArtist);
        case TAudioListModel::colTitle:
            return sortBy(find::TSearchIndex::tTitle);
        case TAudioListModel::colFileName:
            return sortBy(find::TSearchIndex::tFileName);
        default:
            break;
        }
    }
    // Read from the entries, the same texts the index holds.
    const auto byIndexedText = [&](find::TSearchIndex::TText which) {
        return orderByText(items, descending, stop, encoding, false, [which](const TMPEGAudio& e) {
            return TTexts{find::TSearchIndex::sourceText(e, which), {}};
        });
    };
    switch (column) {
    case TAudioListModel::colArtist:
        return byIndexedText(find::TSearchIndex::tArtist);
    case TAudioListModel::colTitle:
        return byIndexedText(find::TSearchIndex::tTitle);
    case TAudioListModel::colFileName:
        return byIndexedText(find::TSearchIndex::tFileName);
    case TAudioListModel::colTime:
        return orderBy(items, descending, stop,
                       [](const TMPEGAudio& e) { return std::uint32_t{e.Record.Duration.get()}; });
    case TAudioListModel::colLength:
        // A damaged record's size may be negative: the sign bit turned
        // over puts those first, in their order.
        return orderBy(items, descending, stop, [](const TMPEGAudio& e) {
            return static_cast<std::uint32_t>(e.Record.FileLength.get()) ^ 0x80000000u;
        });
    case TAudioListModel::colVolume:
        return orderByText(items, descending, stop, encoding, true, [](const TMPEGAudio& e) {
            return TTexts{e.Record.VolumeLabel.view(), e.Record.FileName.view()};
        });
    default: {
        std::vector<std::size_t> order(items.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        return order;
    }
    }
}

} // namespace qnlv
