/*
 * Carries out TFilterRunner's two kinds of background work on a single TBackgroundWork. One
 * extends the search index between queries and is started by a single-shot timer; the other runs a
 * query, extending the index first and then selecting. Both capture the index by shared pointer
 * and compare it with m_index when their answer lands on this object's thread, so an answer from
 * before a reset cannot mark the new index ready. m_finding, m_paused and the timer together
 * decide whether indexing resumes after a query stops. m_positions maps list positions to index
 * positions after each arrange.
 */
#include "window/filterrunner.h"

#include <new>
#include <utility>

namespace qnlv {

TFilterRunner::TFilterRunner(QObject* parent) : QObject(parent)
{
    m_prepareTimer.setSingleShot(true);
    m_prepareTimer.setInterval(kPrepareDelayMs);
    connect(&m_prepareTimer, &QTimer::timeout, this, &TFilterRunner::prepare);
}

void TFilterRunner::reset(std::vector<const TMPEGAudio*> entries, TTextEncoding encoding)
{
    // Cancels the timer and any work before the index and positions they captured are replaced.
    stop();
    m_paused = false;
    // The new entries come in list order, so no mapping is needed until the next arrange.
    m_positions.reset();
    m_encoding = encoding;
    m_index = std::make_shared<find::TSearchIndex>(std::move(entries), encoding);
    m_indexReady = false;
    // m_indexReady stays false either way, so indexedTexts gives nothing until a prepare or a
    // query answer finds the index complete.
    if (!m_index->complete()) m_prepareTimer.start();
}

void TFilterRunner::arrange(const std::vector<std::size_t>& order)
{
    // A query under way answers in the old order; the indexing reads the
    // entries themselves, which stay where they are, and goes on.
    cancel();
    // The new mapping is the old one read through order, new[i] = old[order[i]]. Worked example:
    // positions {2,0,1} and order {1,2,0} give {0,1,2}. With no mapping yet, position i simply
    // holds order[i].
    auto positions = std::make_shared<std::vector<std::uint32_t>>(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        (*positions)[i] =
            m_positions ? (*m_positions)[order[i]] : static_cast<std::uint32_t>(order[i]);
    m_positions = std::move(positions);
}

void TFilterRunner::cancel()
{
    // Only a query run is cancelled; an indexing pass on its own goes on untouched.
    if (!m_finding) return;
    stop();
    // The run may have finished the index before it was stopped.
    if (m_index->complete())
        m_indexReady = true;
    else if (!m_index->failed())
        m_prepareTimer.start();
}

void TFilterRunner::stop()
{
    m_prepareTimer.stop();
    m_work.cancel();
    m_finding = false;
}

void TFilterRunner::pause()
{
    // A query under way is left running. Otherwise m_paused records whether indexing was busy or
    // waiting, and stays true if it was already set, so resume knows whether to restart.
    if (m_finding) return;
    m_paused = m_paused || m_work.isRunning() || m_prepareTimer.isActive();
    stop();
}

void TFilterRunner::resume()
{
    // Only a pause that caught indexing under way leads to anything, and nothing happens while a
    // query runs, since that query extends the index itself.
    if (!std::exchange(m_paused, false) || m_finding) return;
    if (m_index->complete())
        m_indexReady = true;
    else if (!m_index->failed())
        m_prepareTimer.start();
}

void TFilterRunner::prepare()
{
    // Nothing runs while the timer waits: the index may be looked at here.
    if (m_index->complete()) m_indexReady = true;
    // A failed index is left as it is, and queries then match entry by entry.
    if (m_index->complete() || m_index->failed()) return;
    // The work holds its own pointer to the index, which stays alive if reset swaps m_index; the
    // comparison in the answer keeps such a stale result from marking the new index ready.
    m_work.start([this, index = m_index](std::stop_token stop) -> TBackgroundWork::TAnswer {
        const bool complete = index->extend(stop);
        return [this, index, complete] { m_indexReady = complete && index == m_index; };
    });
}

TIndexedTexts TFilterRunner::indexedTexts() const
{
    // Until the index is known complete, callers get an empty value rather than an index still
    // being written.
    if (!m_indexReady) return {};
    return {m_index, m_positions, m_encoding};
}

void TFilterRunner::start(find::TQuery query, std::vector<std::uint8_t> checked,
                          std::vector<std::uint8_t> here)
{
    // The query extends the index itself, so a pending prepare would only compete with it.
    m_prepareTimer.stop();
    m_finding = true;
    // The pointers are captured once, and arrange and reset replace them rather than changing what
    // they point to, so this run reads a fixed snapshot.
    m_work.start([this, index = m_index, positions = m_positions, query = std::move(query),
                  checked = std::move(checked),
                  here = std::move(here)](std::stop_token stop) -> TBackgroundWork::TAnswer {
        const std::size_t n = index->size();
        // Maps a list position to an index position through the captured mapping, or leaves it
        // unchanged when there is none.
        const auto at = [&](std::size_t position) {
            return positions ? (*positions)[position] : position;
        };
        const auto flag = [](const std::vector<std::uint8_t>& flags, std::size_t i) {
            return i < flags.size() && flags[i] != 0;
        };
        std::vector<int> matches;
        // A query that arrives before the index is done finishes the index here; a stop part-way
        // leaves it incomplete.
        const bool complete = index->extend(stop);
        try {
            if (complete) {
                // Flags nobody passed stay empty: the index reads none.
                const auto byIndex = [&](const std::vector<std::uint8_t>& flags) {
                    // Flags come by list position and the index reads them by index position.
                    // Worked example: positions {2,0,1} and checked {1,0,0} give {0,0,1}. Bytes
                    // past n are ignored.
                    std::vector<std::uint8_t> ordered(flags.empty() ? 0 : n, 0);
                    for (std::size_t i = 0; i < n && i < flags.size(); ++i)
                        ordered[at(i)] = flags[i];
                    return ordered;
                };
                const auto selected = index->select(query, byIndex(checked), byIndex(here), stop);
                // select gives nothing when stopped, and the run then ends with an empty answer.
                if (!selected) return {};
                // Walking list positions in order yields matches in ascending list order, whatever
                // the index order.
                for (std::size_t i = 0; i < n; ++i)
                    if ((*selected)[at(i)]) matches.push_back(static_cast<int>(i));
            } else if (index->failed()) {
                // Without the memory for an index, each entry answers for itself.
                for (std::size_t i = 0; i < n; ++i) {
                    // The stop mark is checked once per kChunk entries, at i = 0, 16384, 32768 and
                    // so on.
                    if (i % kChunk == 0 && stop.stop_requested()) return {};
                    if (query.matches(index->entry(at(i)), flag(checked, i), flag(here, i)))
                        matches.push_back(static_cast<int>(i));
                }
            } else {
                // Neither complete nor failed means extend saw the stop.
                return {};
            }
        } catch (const std::bad_alloc&) {
            // Running out of memory in select or in the fallback reports failed; the readiness of
            // the index is still brought up to date.
            return [this, index, complete] {
                m_indexReady = complete && index == m_index;
                m_finding = false;
                emit failed();
            };
        }
        // m_finding is cleared before finished is emitted, so a handler may start the next query
        // straight away.
        return [this, index, complete, matches = std::move(matches)] {
            m_indexReady = complete && index == m_index;
            m_finding = false;
            emit finished(matches);
        };
    });
}

} // namespace qnlv
