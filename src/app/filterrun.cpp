#include "filterrun.h"

#include <algorithm>
#include <utility>

#include <QMetaObject>
#include <QPointer>

namespace qnlv {

TFilterRunner::~TFilterRunner()
{
    cancel();
}

void TFilterRunner::cancel()
{
    ++m_generation;
    m_running = false;
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void TFilterRunner::start(find::TQuery query, std::vector<const TMPEGAudio*> entries,
                          std::vector<std::uint8_t> checked)
{
    cancel();
    m_running = true;
    const std::uint64_t generation = m_generation;
    m_thread =
        std::jthread([this, generation, query = std::move(query), entries = std::move(entries),
                      checked = std::move(checked)](std::stop_token stop) {
            std::vector<int> matches;
            const std::size_t n = entries.size();
            for (std::size_t from = 0; from < n; from += kChunk) {
                if (stop.stop_requested()) return;
                const std::size_t to = std::min(n, from + kChunk);
                for (std::size_t i = from; i < to; ++i)
                    if (query.matches(*entries[i], i < checked.size() && checked[i] != 0))
                        matches.push_back(static_cast<int>(i));
            }
            if (stop.stop_requested()) return;
            // Queued to this object's thread; an answer overtaken by a newer run
            // or a cancel meanwhile is dropped there. The runner outlives the
            // call, because it joins its thread before it goes.
            QMetaObject::invokeMethod(
                this,
                [this, generation, matches = std::move(matches)] {
                    if (generation != m_generation) return;
                    m_running = false;
                    emit finished(matches);
                },
                Qt::QueuedConnection);
        });
}

} // namespace qnlv
