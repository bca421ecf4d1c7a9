#include "window/columnorder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "find/fold.h"
#include "find/searchindex.h"
#include "util/bytewords.h"
#include "window/listmodel.h"

namespace qnlv {
namespace {

using TItems = std::span<const TMPEGAudio* const>;

// Entries between two looks at the stop token while keys are made.
constexpr std::size_t kChunk = 65536;

// Where an entry's folded text lies: in a folded copy, or in the entry's own
// bytes when they are all ASCII and the encoding folds ASCII by lowering A
// to Z alone, which the sort then does as it reads them. Most texts are
// such, and are then neither folded nor copied.
struct TText {
    const char* data = nullptr;
    std::uint32_t size = 0;
    bool lowered = false;
};

using bytewords::isAscii;
using bytewords::kOnes;
constexpr std::uint64_t kHigh = bytewords::kHighs;

// Up to eight bytes of a folded text from a position on, as they lie in
// memory, zeros past its end.
inline std::uint64_t word(const TText& text, std::size_t from)
{
    std::uint64_t x = 0;
    if (from + 8 <= text.size) {
        x = bytewords::load(text.data + from);
    } else if (from < text.size) {
        // A copy of a length known only here would be a library call, and
        // this runs for every text, two or more times.
        char bytes[8] = {};
        for (std::size_t i = 0; i < text.size - from; ++i) bytes[i] = text.data[from + i];
        x = bytewords::load(bytes);
    }
    if (text.lowered) {
        // A to Z lowered, by carries that stay inside their byte (every
        // byte is below 0x80).
        const std::uint64_t atLeastA = x + (0x80 - 'A') * kOnes;
        const std::uint64_t aboveZ = x + (0x7F - 'Z') * kOnes;
        x |= (atLeastA & ~aboveZ & kHigh) >> 2;
    }
    return x;
}

// Eight bytes of a folded text from a position on, as one number that orders
// as the bytes do (unsigned, a shorter text first when the rest is equal).
inline std::uint64_t packed(const TText& text, std::size_t from)
{
    const std::uint64_t x = word(text, from);
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(x);
    return x;
}

// How many of their first limit bytes two folded texts share; limit is no
// more than either's size.
std::size_t commonPrefix(const TText& a, const TText& b, std::size_t limit)
{
    for (std::size_t k = 0; k < limit; k += 8) {
        const std::uint64_t differ = word(a, k) ^ word(b, k);
        if (differ == 0) continue;
        const int bits = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                    : std::countl_zero(differ);
        return std::min(limit, k + static_cast<std::size_t>(bits / 8));
    }
    return limit;
}

// The bytes every text of a group begins with, learnt one text at a time.
class TSharedStart {
public:
    void add(const TText& text)
    {
        if (!m_any) {
            m_any = true;
            m_first.resize(text.size);
            for (std::size_t k = 0; k < text.size; k += 8) {
                const std::uint64_t x = word(text, k);
                std::memcpy(m_first.data() + k, &x, std::min<std::size_t>(8, text.size - k));
            }
            m_length = text.size;
            return;
        }
        m_length = commonPrefix(first(), text, std::min<std::size_t>(m_length, text.size));
    }
    void add(const TSharedStart& other)
    {
        if (!other.m_any) return;
        if (!m_any) {
            *this = other;
            return;
        }
        const std::size_t limit = std::min(m_length, other.m_length);
        m_length = commonPrefix(first(), other.first(), limit);
    }
    std::size_t length() const { return m_length; }

private:
    TText first() const
    {
        return {m_first.data(), static_cast<std::uint32_t>(m_first.size()), false};
    }

    std::string m_first; // folded
    std::size_t m_length = 0;
    bool m_any = false;
};

// Sixteen bytes of a text from a position on, held beside the entry's
// position, so that no comparison touches the texts themselves.
struct TLead {
    std::uint64_t hi;
    std::uint64_t lo;
    // In the low bits, the size of the text from the bytes held on, 17 for
    // more than sixteen; above them, the entry's group (a label's rank),
    // which orders before the text.
    std::uint32_t size;
    std::uint32_t at;
};

// Leaves elements that need no constructing unset when a vector is sized.
// The leads of a million entries take 24 MB, fresh from the system on the
// first sort after a load and slow to touch there: the threads that fill
// them touch their own halves, rather than one thread zeroing it all first.
template <class T> struct TUnsetAllocator : std::allocator<T> {
    static_assert(std::is_trivially_default_constructible_v<T>);
    template <class U> struct rebind {
        using other = TUnsetAllocator<U>;
    };
    TUnsetAllocator() = default;
    template <class U> TUnsetAllocator(const TUnsetAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <class T> using TUnsetVector = std::vector<T, TUnsetAllocator<T>>;
using TLeads = TUnsetVector<TLead>;

} // namespace

// What a sort keeps for the next (see makeColumnSortSpace).
struct TColumnSortSpace {
    TLeads leads, spare;
    TUnsetVector<std::uint32_t> walkPositions, walkStarts, numbers;
    TUnsetVector<const TMPEGAudio*> walkEntries;
    TUnsetVector<std::uint64_t> keyed, other;
};

std::shared_ptr<TColumnSortSpace> makeColumnSortSpace()
{
    return std::make_shared<TColumnSortSpace>();
}

namespace {

// Sorts by a total order (keys tied by position), so any correct sort gives
// the one answer: the two halves sort on two threads, and the first, copied
// to spare, is merged with the second into place.
template <class Less> void sortInTwo(TLead* begin, TLead* end, Less less, TLeads& spare)
{
    TLead* const mid = begin + (end - begin) / 2;
    if (end - begin < static_cast<std::ptrdiff_t>(2 * kChunk)) return std::sort(begin, end, less);
    try {
        std::jthread other([&] { std::sort(begin, mid, less); });
        std::sort(mid, end, less);
    } catch (const std::system_error&) {
        // No second thread to be had: the halves may be half sorted, which
        // the whole sort does not mind.
        return std::sort(begin, end, less);
    }
    spare.assign(begin, mid);
    // The place written never passes the second half's next: all of the
    // second half still to be merged lies ahead of it.
    const TLead* a = spare.data();
    const TLead* const aEnd = a + spare.size();
    const TLead* b = mid;
    TLead* out = begin;
    while (a != aEnd && b != end) *out++ = less(*b, *a) ? *b++ : *a++;
    std::copy(a, aEnd, out);
}

constexpr int kGroupShift = 5;
constexpr std::uint32_t kSizeBits = (1u << kGroupShift) - 1;

TLead leadOf(const TText& text, std::size_t from, std::size_t at)
{
    const std::size_t rest = text.size > from ? text.size - from : 0;
    return TLead{packed(text, from), packed(text, from + 8),
                 static_cast<std::uint32_t>(std::min<std::size_t>(rest, 17)),
                 static_cast<std::uint32_t>(at)};
}

bool sameBytes(const TLead& x, const TLead& y)
{
    return x.hi == y.hi && x.lo == y.lo && x.size == y.size;
}

// Entries still tied, leads[begin, end), on their texts' bytes before from;
// fresh when their leads hold the bytes from there on already, ordered when
// the leads are in the order of their positions.
struct TRun {
    std::size_t begin, end;
    std::size_t from;
    bool fresh;
    bool ordered = true;
};

// Sorts texts by sixteen bytes at a time: each run of entries by the leads
// of its texts, then each run of entries whose bytes so far are equal by
// their next sixteen, and so on to the end of the texts. Each round reads
// every text it looks at once, rather than once per comparison. The
// position breaks the last ties, so the order is stable while the sort
// itself need not be. textAt(at) is the text of the entry at position at.
template <class TextAt>
std::vector<std::size_t> sortTexts(TLeads& leads, TextAt textAt, std::vector<TRun> runs,
                                   bool descending, std::stop_token stop, TLeads& spare)
{
    const auto before = [descending](const TLead& x, const TLead& y) {
        if (x.size >> kGroupShift != y.size >> kGroupShift)
            return (x.size >> kGroupShift < y.size >> kGroupShift) != descending;
        if (x.hi != y.hi) return (x.hi < y.hi) != descending;
        if (x.lo != y.lo) return (x.lo < y.lo) != descending;
        // A text that ends here comes before one that goes on.
        if (x.size != y.size) return (x.size < y.size) != descending;
        return x.at < y.at;
    };
    while (!runs.empty()) {
        if (stop.stop_requested()) return {};
        const TRun run = runs.back();
        runs.pop_back();
        const auto begin = leads.begin() + static_cast<std::ptrdiff_t>(run.begin);
        const auto end = leads.begin() + static_cast<std::ptrdiff_t>(run.end);
        if (!run.fresh)
            for (auto l = begin; l != end; ++l) {
                const std::uint32_t group = l->size & ~kSizeBits;
                *l = leadOf(textAt(l->at), run.from, l->at);
                l->size |= group;
            }
        // Texts that share a long stretch (the folders of a path) are tied
        // on all of it: no sort until they part, and none when they end.
        if (run.ordered &&
            std::all_of(begin + 1, end, [&](const TLead& l) { return sameBytes(l, *begin); })) {
            if ((begin->size & kSizeBits) == 17)
                runs.push_back({run.begin, run.end, run.from + 16, false});
            continue;
        }
        sortInTwo(leads.data() + run.begin, leads.data() + run.end, before, spare);
        for (std::size_t b = run.begin; b < run.end;) {
            std::size_t e = b + 1;
            while (e < run.end && sameBytes(leads[b], leads[e])) ++e;
            // Shorter ties are equal texts, which the positions have ordered.
            if (e - b > 1 && (leads[b].size & kSizeBits) == 17)
                runs.push_back({b, e, run.from + 16, false});
            b = e;
        }
    }
    std::vector<std::size_t> order(leads.size());
    for (std::size_t i = 0; i < leads.size(); ++i) order[i] = leads[i].at;
    return order;
}

// Work over every entry, a half of them on each of two threads:
// work(half, from, to) for half 0 and 1. Few entries, or no second thread
// to be had, and this thread does both.
template <class Work> void inHalves(std::size_t n, Work work)
{
    const std::size_t mid = n >= 2 * kChunk ? n / 2 : n;
    std::optional<std::jthread> other;
    bool otherFailed = false;
    if (mid < n) {
        try {
            other.emplace([&] {
                try {
                    work(1, mid, n);
                } catch (const std::bad_alloc&) {
                    otherFailed = true;
                }
            });
        } catch (const std::system_error&) {
        }
    }
    work(0, std::size_t{0}, mid);
    if (!other) {
        work(1, mid, n);
        return;
    }
    other.reset();
    if (otherFailed) throw std::bad_alloc();
}

// Whether two short texts are the same, without a call per comparison.
bool sameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// What one thread reading entries makes: folded copies of the texts that
// are not plain ASCII, whose entry's text lies where in them, and the start
// its texts share, per group.
struct TReadHalf {
    struct TFolded {
        std::size_t at, start;
        std::uint32_t size;
    };
    std::string bytes;
    std::vector<TFolded> folded;
    std::string_view last; // the text folded last, as the entry holds it
    std::vector<TSharedStart> shared{1};
    // VOLUME: the distinct labels met, the group of each being its number,
    // and the few met last, which the next entry's label most often is.
    std::unordered_map<std::string_view, std::uint32_t> labelIds;
    std::vector<std::string_view> labels;
    std::array<std::pair<std::string_view, std::uint32_t>, 4> recentLabels;
    std::size_t recentCount = 0;

    std::uint32_t labelId(std::string_view label)
    {
        const std::size_t known = std::min(recentCount, recentLabels.size());
        for (std::size_t j = 0; j < known; ++j)
            if (sameText(recentLabels[j].first, label)) return recentLabels[j].second;
        const auto [at, added] =
            labelIds.try_emplace(label, static_cast<std::uint32_t>(labels.size()));
        if (added) {
            labels.push_back(label);
            shared.emplace_back();
        }
        recentLabels[recentCount++ % recentLabels.size()] = {label, at->second};
        return at->second;
    }
};

// Answers the entries' texts folded, as they are read, and afterwards again
// by position, with no text kept per entry: the sort seldom asks for one
// again, and memory the size of the list costs its time to be had.
class TTextReader {
public:
    explicit TTextReader(TTextEncoding encoding)
        : m_encoding(encoding), m_lowers(find::asciiFoldsToLowerCase(encoding))
    {
    }

    // Takes the text of the entry at a position, as the entry holds it,
    // into a group of the half. Answers the text folded, as it lies until
    // the half reads the next.
    TText read(TReadHalf& half, std::size_t at, std::string_view text, std::size_t group)
    {
        if (m_lowers && isAscii(text)) {
            const TText t{text.data(), static_cast<std::uint32_t>(text.size()), true};
            half.shared[group].add(t);
            return t;
        }
        // Neighbours often share a text (an album's artist): its folded
        // bytes are taken again rather than made again.
        if (half.folded.empty() || !sameText(text, half.last)) {
            half.last = text;
            const std::size_t start = half.bytes.size();
            half.bytes.resize(start + text.size() * find::kMaxFoldedPerByte);
            const auto size = static_cast<std::uint32_t>(
                find::foldRecordInto(m_encoding, text, half.bytes.data() + start));
            half.bytes.resize(start + size);
            half.folded.push_back({at, start, size});
        } else {
            const TReadHalf::TFolded before = half.folded.back();
            half.folded.push_back({at, before.start, before.size});
        }
        const TText t{half.bytes.data() + half.folded.back().start, half.folded.back().size, false};
        half.shared[group].add(t);
        return t;
    }

    // Once every half is read: the folded copies stay where they are.
    void finish(const std::array<TReadHalf, 2>& halves)
    {
        for (const TReadHalf& half : halves)
            for (const TReadHalf::TFolded& f : half.folded)
                m_folded.push_back({f.at, {half.bytes.data() + f.start, f.size, false}});
        std::sort(m_folded.begin(), m_folded.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
    }

    // The text of the entry at a position folded, text being the entry's.
    TText text(std::size_t at, std::string_view text) const
    {
        if (m_lowers && isAscii(text))
            return {text.data(), static_cast<std::uint32_t>(text.size()), true};
        return std::lower_bound(m_folded.begin(), m_folded.end(), at,
                                [](const auto& f, std::size_t a) { return f.first < a; })
            ->second;
    }

private:
    TTextEncoding m_encoding;
    bool m_lowers;
    std::vector<std::pair<std::size_t, TText>> m_folded; // by position
};

// The entries in the order they lie in memory, page by page, with their
// positions; none when the list is in that order already. Once the list is
// ordered by one column, its entries in list order are strewn over memory,
// and reading their texts in list order would wait on memory at each one.
struct TWalk {
    const std::uint32_t* positions = nullptr;
    const TMPEGAudio* const* entries = nullptr;

    bool inOrder() const { return positions == nullptr; }
    // The list position and the entry k-th in the walk.
    std::size_t positionAt(std::size_t k) const { return inOrder() ? k : positions[k]; }
    const TMPEGAudio* entryAt(TItems items, std::size_t k) const
    {
        return inOrder() ? items[k] : entries[k];
    }
};

// The walk, kept in space.
TWalk memoryOrder(TItems items, TColumnSortSpace& space)
{
    if (items.empty()) return {};
    const auto address = [&](std::size_t i) { return reinterpret_cast<std::uintptr_t>(items[i]); };
    std::uintptr_t low = address(0), high = low;
    bool inOrder = true;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const std::uintptr_t a = address(i);
        inOrder = inOrder && a > address(i - 1);
        low = std::min(low, a);
        high = std::max(high, a);
    }
    if (inOrder) return {};
    int shift = 12;
    while (((high - low) >> shift) >= items.size()) ++shift;
    TUnsetVector<std::uint32_t>& starts = space.walkStarts;
    starts.resize(((high - low) >> shift) + 2);
    std::fill(starts.begin(), starts.end(), 0u);
    for (std::size_t i = 0; i < items.size(); ++i) ++starts[((address(i) - low) >> shift) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    space.walkPositions.resize(items.size());
    space.walkEntries.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::uint32_t k = starts[(address(i) - low) >> shift]++;
        space.walkPositions[k] = static_cast<std::uint32_t>(i);
        space.walkEntries[k] = items[i];
    }
    return {space.walkPositions.data(), space.walkEntries.data()};
}

// Orders by a 32-bit number per entry, ties in their present order. Number
// and position go together in one 64-bit word, which a stable radix sort
// orders by the number's bytes from the lowest, skipping the bytes every
// number shares: a duration takes two passes over 8 MB, a size four. Key
// maps an entry to a number whose unsigned order is the wanted order. The
// numbers are read in the order the entries lie in memory, on two threads:
// after an order by another column, reading them in list order waits on
// memory at every entry, and that was most of the time.
template <class MakeKey>
std::vector<std::size_t> orderBy(TItems items, bool descending, std::stop_token stop,
                                 TColumnSortSpace& space, MakeKey makeKey)
{
    constexpr int kBytes = 4;
    using TCounts = std::array<std::array<std::size_t, 256>, kBytes>;
    const TWalk walk = memoryOrder(items, space);
    TUnsetVector<std::uint64_t>& keyed = space.keyed;
    keyed.resize(items.size());
    std::array<TCounts, 2> halfCounts{};
    inHalves(items.size(), [&](int h, std::size_t from, std::size_t to) {
        TCounts& counts = halfCounts[static_cast<std::size_t>(h)];
        for (std::size_t k = from; k < to; ++k) {
            if ((k - from) % kChunk == 0 && stop.stop_requested()) return;
            const std::size_t i = walk.positionAt(k);
            const std::uint32_t number = makeKey(*walk.entryAt(items, k));
            const std::uint32_t key = descending ? ~number : number;
            keyed[i] = std::uint64_t{key} << 32 | i;
            for (int b = 0; b < kBytes; ++b)
                ++counts[static_cast<std::size_t>(b)][key >> (8 * b) & 0xFF];
        }
    });
    if (stop.stop_requested()) return {};
    TCounts& counts = halfCounts[0];
    for (int b = 0; b < kBytes; ++b)
        for (std::size_t v = 0; v < 256; ++v)
            counts[static_cast<std::size_t>(b)][v] += halfCounts[1][static_cast<std::size_t>(b)][v];
    TUnsetVector<std::uint64_t>& other = space.other;
    other.resize(keyed.size());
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

// The folded texts by position, for the sort's later rounds, which read
// them in no order: made for every entry at the first ask, from the entries
// in the order of the walk. Sorts that part their texts within sixteen bytes
// never ask.
template <class TextOf>
auto textsByPosition(const TTextReader& reader, TItems items, const TWalk& walk, TextOf textOf)
{
    return
        [&reader, items, &walk, textOf, positioned = std::vector<TText>()](std::size_t at) mutable {
            if (positioned.empty()) {
                positioned.resize(items.size());
                inHalves(items.size(), [&](int, std::size_t from, std::size_t to) {
                    for (std::size_t k = from; k < to; ++k) {
                        const std::size_t i = walk.positionAt(k);
                        positioned[i] = reader.text(i, textOf(*walk.entryAt(items, k)));
                    }
                });
            }
            return positioned[at];
        };
}

// A guess at the bytes every text begins with, from a few texts spread over
// the list: the leads are made from there on while the texts are read, and
// made again in the rare case that a text not looked at begins otherwise.
template <class TextAt>
std::size_t guessSharedStart(std::size_t n, TTextEncoding encoding, TextAt textAt)
{
    constexpr std::size_t kLooks = 64;
    TSharedStart shared;
    const std::size_t looks = std::min(n, kLooks);
    for (std::size_t j = 0; j < looks; ++j) {
        const std::string folded = find::foldRecord(encoding, textAt(j * n / looks));
        shared.add(TText{folded.data(), static_cast<std::uint32_t>(folded.size()), false});
    }
    return shared.length();
}

// The entries' texts, one each, sorted: ARTIST, TITLE and FILE NAME.
template <class TextOf>
std::vector<std::size_t> orderByText(TItems items, bool descending, std::stop_token stop,
                                     TTextEncoding encoding, TColumnSortSpace& space, TextOf textOf)
{
    const std::size_t n = items.size();
    const TWalk walk = memoryOrder(items, space);
    const bool inOrder = walk.inOrder();
    TTextReader reader(encoding);
    auto textAt = textsByPosition(reader, items, walk, textOf);
    std::size_t start = guessSharedStart(
        n, encoding, [&](std::size_t k) { return textOf(*walk.entryAt(items, k)); });
    TLeads& leads = space.leads;
    leads.resize(n);
    std::array<TReadHalf, 2> halves;
    inHalves(n, [&](int h, std::size_t from, std::size_t to) {
        TReadHalf& half = halves[static_cast<std::size_t>(h)];
        for (std::size_t k = from; k < to; ++k) {
            if ((k - from) % kChunk == 0 && stop.stop_requested()) return;
            const std::size_t at = walk.positionAt(k);
            leads[k] = leadOf(reader.read(half, at, textOf(*walk.entryAt(items, k)), 0), start, at);
        }
    });
    if (stop.stop_requested()) return {};
    reader.finish(halves);
    // The bytes all texts begin with order nothing: the sort starts after them.
    TSharedStart shared = halves[0].shared[0];
    shared.add(halves[1].shared[0]);
    if (shared.length() < start) {
        start = shared.length();
        for (std::size_t k = 0; k < n; ++k)
            leads[k] = leadOf(textAt(walk.positionAt(k)), start, walk.positionAt(k));
    }
    return sortTexts(leads, textAt, {{0, n, start, true, inOrder}}, descending, stop, space.spare);
}

// VOLUME: by label, then by path. A catalogue has few labels and many
// entries on each: every label is folded once and ordered among the others,
// the entries go into groups by it, and only each group's paths are sorted.
std::vector<std::size_t> orderByVolume(TItems items, bool descending, std::stop_token stop,
                                       TTextEncoding encoding, TColumnSortSpace& space)
{
    const std::size_t n = items.size();
    const TWalk walk = memoryOrder(items, space);
    const bool inOrder = walk.inOrder();
    TTextReader reader(encoding);
    auto textAt = textsByPosition(reader, items, walk,
                                  [](const TMPEGAudio& e) { return e.Record.FileName.view(); });
    std::size_t start = guessSharedStart(
        n, encoding, [&](std::size_t k) { return walk.entryAt(items, k)->Record.FileName.view(); });
    // By place in the walk, each within the entry's half of the walk.
    TUnsetVector<std::uint32_t>& labelIds = space.numbers;
    labelIds.resize(n);
    TLeads& leads = space.leads;
    leads.resize(n);
    std::array<TReadHalf, 2> halves;
    inHalves(n, [&](int h, std::size_t from, std::size_t to) {
        TReadHalf& half = halves[static_cast<std::size_t>(h)];
        half.shared.clear();
        for (std::size_t k = from; k < to; ++k) {
            if ((k - from) % kChunk == 0 && stop.stop_requested()) return;
            const TMPEGAudioRecord& r = walk.entryAt(items, k)->Record;
            const std::uint32_t id = half.labelId(r.VolumeLabel.view());
            labelIds[k] = id;
            const std::size_t at = walk.positionAt(k);
            leads[k] = leadOf(reader.read(half, at, r.FileName.view(), id), start, at);
        }
    });
    if (stop.stop_requested()) return {};
    reader.finish(halves);

    // The labels of both halves folded and ranked: labels that fold alike
    // take one rank, and the ranks go in the order of the folded texts.
    struct TLabel {
        std::string folded;
        std::size_t half;
        std::uint32_t id;
    };
    std::vector<TLabel> labels;
    for (std::size_t h = 0; h < 2; ++h)
        for (std::uint32_t id = 0; id < halves[h].labels.size(); ++id)
            labels.push_back({find::foldRecord(encoding, halves[h].labels[id]), h, id});
    std::sort(labels.begin(), labels.end(),
              [](const TLabel& x, const TLabel& y) { return x.folded < y.folded; });
    std::array<std::vector<std::uint32_t>, 2> rankOf{
        std::vector<std::uint32_t>(halves[0].labels.size()),
        std::vector<std::uint32_t>(halves[1].labels.size())};
    std::vector<TSharedStart> shared;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        if (k == 0 || labels[k].folded != labels[k - 1].folded) shared.emplace_back();
        rankOf[labels[k].half][labels[k].id] = static_cast<std::uint32_t>(shared.size() - 1);
        shared.back().add(halves[labels[k].half].shared[labels[k].id]);
    }
    TSharedStart all;
    for (const TSharedStart& group : shared) all.add(group);
    if (all.length() < start) {
        start = all.length();
        for (std::size_t k = 0; k < n; ++k)
            leads[k] = leadOf(textAt(walk.positionAt(k)), start, walk.positionAt(k));
    }
    // Each entry's group goes into its lead: one sort orders by label and
    // path together, and its comparison orders the groups either way.
    inHalves(n, [&](int h, std::size_t from, std::size_t to) {
        const std::vector<std::uint32_t>& ranksHere = rankOf[static_cast<std::size_t>(h)];
        for (std::size_t k = from; k < to; ++k)
            leads[k].size |= ranksHere[labelIds[k]] << kGroupShift;
    });
    return sortTexts(leads, textAt, {{0, n, start, true, inOrder}}, descending, stop, space.spare);
}

} // namespace

std::vector<std::size_t> columnOrder(TItems items, int column, bool descending,
                                     std::stop_token stop, const TIndexedTexts& indexed,
                                     TTextEncoding encoding, TColumnSortSpace* kept)
{
    TColumnSortSpace once;
    TColumnSortSpace& space = kept ? *kept : once;
    // The index holds these texts folded already, one after another: read
    // there, they cost neither a fold nor a visit to every entry.
    if (indexed.index && indexed.index->complete() && indexed.index->size() == items.size() &&
        indexed.encoding == encoding) {
        const find::TSearchIndex& index = *indexed.index;
        const std::vector<std::uint32_t>* const positions = indexed.positions.get();
        const auto sortBy = [&](find::TSearchIndex::TText which) {
            const auto textOf = [&](std::size_t entry) {
                const std::string_view t = index.text(entry, which);
                return TText{t.data(), static_cast<std::uint32_t>(t.size()), false};
            };
            // The index is read in its own order, front to back, and each
            // text is given the list position of its entry; a later round
            // finds a position's text through the positions.
            TUnsetVector<std::uint32_t>& positionOf = space.numbers;
            if (positions) {
                positionOf.resize(positions->size());
                for (std::size_t i = 0; i < positions->size(); ++i)
                    positionOf[(*positions)[i]] = static_cast<std::uint32_t>(i);
            }
            TLeads& leads = space.leads;
            leads.resize(index.size());
            inHalves(index.size(), [&](int, std::size_t from, std::size_t to) {
                for (std::size_t e = from; e < to; ++e) {
                    if ((e - from) % kChunk == 0 && stop.stop_requested()) return;
                    leads[e] = leadOf(textOf(e), 0, positions ? positionOf[e] : e);
                }
            });
            if (stop.stop_requested()) return std::vector<std::size_t>{};
            // In the index's order, the leads are not in their positions' order.
            return sortTexts(
                leads, [&](std::size_t at) { return textOf(positions ? (*positions)[at] : at); },
                {{0, leads.size(), 0, true, positions == nullptr}}, descending, stop, space.spare);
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
        return orderByText(items, descending, stop, encoding, space, [which](const TMPEGAudio& e) {
            return find::TSearchIndex::sourceText(e, which);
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
        return orderBy(items, descending, stop, space,
                       [](const TMPEGAudio& e) { return std::uint32_t{e.Record.Duration.get()}; });
    case TAudioListModel::colLength:
        // A damaged record's size may be negative: the sign bit turned
        // over puts those first, in their order.
        return orderBy(items, descending, stop, space, [](const TMPEGAudio& e) {
            return static_cast<std::uint32_t>(e.Record.FileLength.get()) ^ 0x80000000u;
        });
    case TAudioListModel::colVolume:
        return orderByVolume(items, descending, stop, encoding, space);
    default: {
        std::vector<std::size_t> order(items.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        return order;
    }
    }
}

} // namespace qnlv
