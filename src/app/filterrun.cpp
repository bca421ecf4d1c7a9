/*
 * Runs filter queries on a background worker over a shared search index and translates between
 * list positions and index positions. reset replaces the index, arrange records a new list order
 * as a map from list position to index position, and prepare keeps building the index while no
 * query runs. start runs a query and emits the matching list positions through finished. The
 * worker captures shared pointers to the index and map, so it keeps using them after they are
 * replaced.
 */
#include "filterrun.h"

#include <utility>

namespace qnlv {

void TFilterRunner::reset(std::vector<const TMPEGAudio*> entries)
{
    cancel();
    m_positions.reset();
    m_index = std::make_shared<find::TSearchIndex>(std::move(entries));
    prepare();
}

void TFilterRunner::arrange(const std::vector<std::size_t>& order)
{
    cancel();
    auto positions = std::make_shared<std::vector<std::uint32_t>>(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        (*positions)[i] = m_positions ? (*m_positions)[order[i]]
                                      : static_cast<std::uint32_t>(order[i]);
    m_positions = std::move(positions);
    prepare();
}

void TFilterRunner::cancel()
{
    m_work.cancel();
    m_finding = false;
}

void TFilterRunner::prepare()
{
    // Nothing is left to build, or building it has already failed.
    if (m_index->complete() || m_index->failed()) return;
    m_work.start([index = m_index](std::stop_token stop) -> TBackgroundWork::TAnswer {
        index->extend(stop);
        // Building the index has nothing to report back.
        return [] {};
    });
}

void TFilterRunner::start(find::TQuery query, std::vector<std::uint8_t> checked)
{
    m_finding = true;
    m_work.start([this, index = m_index, positions = m_positions, query = std::move(query),
                  checked = std::move(checked)](std::stop_token stop) -> TBackgroundWork::TAnswer {
        const std::size_t n = index->size();
        const auto at = [&](std::size_t position) {
            return positions ? (*positions)[position] : position;
        };
        std::vector<int> matches;
        if (index->extend(stop)) {
            std::vector<std::uint8_t> byIndex(n, 0);
            // The checks arrive in list order and are moved to index order; list positions beyond
            // the checks stay unchecked.
            for (std::size_t i = 0; i < n && i < checked.size(); ++i) byIndex[at(i)] = checked[i];
            const auto selected = index->select(query, byIndex, stop);
            // No selection means the run was stopped.
            if (!selected) return {};
            for (std::size_t i = 0; i < n; ++i)
                if ((*selected)[at(i)]) matches.push_back(static_cast<int>(i));
        } else if (index->failed()) {
            // Without the memory for an index, each entry answers for itself.
            for (std::size_t i = 0; i < n; ++i) {
                // The cancel mark is read once every kChunk entries.
                if (i % kChunk == 0 && stop.stop_requested()) return {};
                if (query.matches(index->entry(at(i)), i < checked.size() && checked[i] != 0))
                    matches.push_back(static_cast<int>(i));
            }
        } else {
            // The index stopped short without failing, which means it was cancelled; nothing is
            // reported.
            return {};
        }
        // Matches are in ascending list order because i runs upward.
        return [this, matches = std::move(matches)] {
            m_finding = false;
            emit finished(matches);
        };
    });
}

} // namespace qnlv
