#include "columnsort.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <utility>

#include "find/fold.h"
#include "listmodel.h"
#include "macros/builtinmacros.h"
#include "util/stringb.h"

namespace qnlv {
namespace {

template <class Key, class MakeKey>
std::vector<std::size_t> orderBy(const TMPEGAudioList& list, bool descending, MakeKey makeKey)
{
    const auto items = list.items();
    // One key per entry, made once: comparisons then only compare.
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (const TMPEGAudio* item : items) keys.push_back(makeKey(*item));
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (descending)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return keys[b] < keys[a]; });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

} // namespace

std::vector<std::size_t> columnOrder(const TMPEGAudioList& list, int column, bool descending)
{
    using find::foldCp1252;
    switch (column) {
    case TAudioListModel::colArtist:
        return orderBy<std::string>(list, descending,
                                    [](const TMPEGAudio& e) { return foldCp1252(e.GetArtist()); });
    case TAudioListModel::colTitle:
        return orderBy<std::string>(list, descending,
                                    [](const TMPEGAudio& e) { return foldCp1252(e.GetTitle()); });
    case TAudioListModel::colTime:
        return orderBy<std::uint32_t>(
            list, descending, [](const TMPEGAudio& e) { return std::uint32_t(e.Record.Duration); });
    case TAudioListModel::colLength:
        return orderBy<std::int64_t>(list, descending, [](const TMPEGAudio& e) {
            return std::int64_t(e.Record.FileLength);
        });
    case TAudioListModel::colFileName:
        return orderBy<std::string>(list, descending, [](const TMPEGAudio& e) {
            return foldCp1252(StrTrim(macrofn::FileName(e)));
        });
    case TAudioListModel::colVolume:
        return orderBy<std::pair<std::string, std::string>>(
            list, descending, [](const TMPEGAudio& e) {
                return std::pair{foldCp1252(e.Record.VolumeLabel.view()),
                                 foldCp1252(e.Record.FileName.view())};
            });
    default: {
        std::vector<std::size_t> order(list.items().size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        return order;
    }
    }
}

} // namespace qnlv
