#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <thread>

#include <QObject>

namespace qnlv {

// One piece of work at a time on a thread of its own, for what would hold
// the window up over a million entries. The work gets everything it reads
// handed to it when it starts, never the window's own state, which the
// user-interface thread goes on changing meanwhile. What the work returns
// runs afterwards on the thread that owns this object, in one step, unless
// a newer start or a cancel came first.
class TBackgroundWork : public QObject {
    Q_OBJECT
public:
    using TAnswer = std::function<void()>;
    using TWork = std::function<TAnswer(std::stop_token stop)>;

    using QObject::QObject;
    ~TBackgroundWork() override;

    // Cancels the work still running, then starts this one. Work that sees
    // its stop token set may return an empty answer.
    void start(TWork work);
    // Asks the running work to stop and waits for its thread: afterwards it
    // reads nothing any more and its answer never runs.
    void cancel();
    bool isRunning() const { return m_running; }

private:
    std::jthread m_thread;
    std::uint64_t m_generation = 0;
    bool m_running = false;
};

} // namespace qnlv
