#include "columnsort.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

#include "find/fold.h"
#include "listmodel.h"
#include "macros/builtinmacros.h"
#include "util/stringb.h"

namespace qnlv {
namespace {

using TItems = std::span<const TMPEGAudio* const>;

// Folded through a buffer on the stack: the key then takes only the memory
// it needs, none at all when it is short, instead of room for the longest
// fold of every byte.
std::string folded(std::string_view cp1252)
{
    char buffer[256 * find::kMaxFoldedPerByte];
    if (cp1252.size() > 256) return find::foldCp1252(cp1252);
    return std::string(buffer, find::foldCp1252Into(cp1252, buffer));
}

// Entries between two looks at the stop token while keys are made.
constexpr std::size_t kChunk = 65536;

template <class Key, class MakeKey>
std::vector<std::size_t> orderBy(TItems items, bool descending, std::stop_token stop,
                                 MakeKey makeKey)
{
    // One key per entry, made once, and kept beside its position: the sort
    // then walks memory in order instead of jumping to a key per comparison.
    std::vector<std::pair<Key, std::size_t>> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i % kChunk == 0 && stop.stop_requested()) return {};
        keyed.emplace_back(makeKey(*items[i]), i);
    }
    if (descending)
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return b.first < a.first; });
    else
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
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

// Texts sort by their first sixteen bytes as two numbers, which settles most
// comparisons without touching the texts; only equal beginnings compare the
// whole keys. The position breaks the last ties, so the order is stable
// while the sort itself need not be.
template <class Key, class MakeKey, class LeadOf>
std::vector<std::size_t> orderByText(TItems items, bool descending, std::stop_token stop,
                                     MakeKey makeKey, LeadOf leadOf)
{
    std::vector<Key> keys;
    keys.reserve(items.size());
    struct TLead {
        std::uint64_t hi;
        std::uint64_t lo;
        std::size_t at;
    };
    std::vector<TLead> leads;
    leads.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i % kChunk == 0 && stop.stop_requested()) return {};
        keys.push_back(makeKey(*items[i]));
        const std::string_view lead = leadOf(keys.back());
        leads.push_back({packed(lead, 0), packed(lead, 8), i});
    }
    const auto before = [&](const TLead& x, const TLead& y) {
        if (x.hi != y.hi) return (x.hi < y.hi) != descending;
        if (x.lo != y.lo) return (x.lo < y.lo) != descending;
        const Key& kx = keys[x.at];
        const Key& ky = keys[y.at];
        if (kx != ky) return (kx < ky) != descending;
        return x.at < y.at;
    };
    std::sort(leads.begin(), leads.end(), before);
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < leads.size(); ++i) order[i] = leads[i].at;
    return order;
}

std::string_view wholeText(const std::string& key)
{
    return key;
}

} // namespace

std::vector<std::size_t> columnOrder(TItems items, int column, bool descending,
                                     std::stop_token stop)
{
    switch (column) {
    case TAudioListModel::colArtist:
        return orderByText<std::string>(
            items, descending, stop, [](const TMPEGAudio& e) { return folded(e.GetArtist()); },
            wholeText);
    case TAudioListModel::colTitle:
        return orderByText<std::string>(
            items, descending, stop, [](const TMPEGAudio& e) { return folded(e.GetTitle()); },
            wholeText);
    case TAudioListModel::colTime:
        return orderBy<std::uint32_t>(items, descending, stop, [](const TMPEGAudio& e) {
            return std::uint32_t(e.Record.Duration);
        });
    case TAudioListModel::colLength:
        return orderBy<std::int64_t>(items, descending, stop, [](const TMPEGAudio& e) {
            return std::int64_t(e.Record.FileLength);
        });
    case TAudioListModel::colFileName:
        return orderByText<std::string>(
            items, descending, stop,
            [](const TMPEGAudio& e) { return folded(StrTrim(macrofn::FileName(e))); }, wholeText);
    case TAudioListModel::colVolume:
        return orderByText<std::pair<std::string, std::string>>(
            items, descending, stop,
            [](const TMPEGAudio& e) {
                return std::pair{folded(e.Record.VolumeLabel.view()),
                                 folded(e.Record.FileName.view())};
            },
            [](const std::pair<std::string, std::string>& key) {
                return std::string_view(key.first);
            });
    default: {
        std::vector<std::size_t> order(items.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        return order;
    }
    }
}

} // namespace qnlv
