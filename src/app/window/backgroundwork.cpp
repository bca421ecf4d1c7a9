#include "window/backgroundwork.h"

#include <utility>

#include <QMetaObject>

namespace qnlv {

TBackgroundWork::~TBackgroundWork()
{
    cancel();
}

void TBackgroundWork::cancel()
{
    ++m_generation;
    m_running = false;
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void TBackgroundWork::start(TWork work)
{
    cancel();
    m_running = true;
    const std::uint64_t generation = m_generation;
    m_thread = std::jthread([this, generation, work = std::move(work)](std::stop_token stop) {
        TAnswer answer = work(stop);
        if (stop.stop_requested() || !answer) return;
        // Queued to this object's thread, where an answer overtaken meanwhile
        // is dropped. The object outlives the call: it joins before it goes.
        QMetaObject::invokeMethod(
            this,
            [this, generation, answer = std::move(answer)] {
                if (generation != m_generation) return;
                m_running = false;
                answer();
            },
            Qt::QueuedConnection);
    });
}

} // namespace qnlv
