#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "audiolist.h"
#include "macros/macrodefs.h"

namespace qnlv {
namespace {

// A stable merge sort whose bounds never depend on the comparison, so a
// caller's comparison that contradicts itself gives some order, never a crash.
template <class Before> void mergeSort(std::vector<TMPEGAudio*>& items, Before before)
{
    const std::size_t n = items.size();
    std::vector<TMPEGAudio*> merged(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                merged[k++] = before(*items[j], *items[i]) ? items[j++] : items[i++];
            while (i < mid) merged[k++] = items[i++];
            while (j < hi) merged[k++] = items[j++];
        }
        items.swap(merged);
    }
}

} // namespace

void TMPEGAudioList::Sort()
{
    if (SortMode == 0 || m_items.empty()) return;
    const bool byCallback = SortMode == 2 && OnSortCompare;
    if (!byCallback && SortTemplate.find('%') == std::string::npos) return;

    // Work on a copy of the order: if a comparison throws, the list keeps its order.
    std::vector<TMPEGAudio*> order = m_items;
    if (byCallback) {
        const int direction = SortDescending ? -1 : 1;
        mergeSort(order, [&](const TMPEGAudio& a, const TMPEGAudio& b) {
            const int c = OnSortCompare(a, b);
            return ((c > 0) - (c < 0)) * direction < 0;
        });
    } else {
        // One key per item gives the order of comparing expansions pairwise.
        const std::vector<std::uint32_t> sorted = sortedByKeys(
            CompileMacros(SortTemplate), m_items.size(), [&](std::size_t i) { return m_items[i]; },
            SortDescending);
        for (std::size_t i = 0; i < sorted.size(); ++i) order[i] = m_items[sorted[i]];
    }
    m_items.swap(order);
}

bool TMPEGAudioList::Arrange(std::span<const std::size_t> order)
{
    if (order.size() != m_items.size()) return false;
    std::vector<TMPEGAudio*> arranged(order.size(), nullptr);
    // Every position once: a repeated one would leave another item out.
    std::vector<bool> taken(order.size(), false);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] >= m_items.size() || taken[order[i]]) return false;
        taken[order[i]] = true;
        arranged[i] = m_items[order[i]];
    }
    m_items.swap(arranged);
    return true;
}

} // namespace qnlv
