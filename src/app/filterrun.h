#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <QObject>

#include "audio/mpegaudio.h"
#include "find/query.h"

namespace qnlv {

// Runs a query over a catalogue's entries on a thread of its own, so that
// typing in the filter box never waits for a million entries. The thread
// gets everything it reads handed to it when it starts: the entries in list
// order and their checks as they were then, never the window's own state,
// which the user-interface thread goes on changing meanwhile. The entries
// themselves must stay in place until the run has ended or been cancelled.
//
// One run at a time: a new run cancels the one before, whose answer is never
// delivered. The answer, the list positions of the matching entries in
// ascending order, arrives on the thread that owns this object, in one piece.
class TFilterRunner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TFilterRunner() override;

    void start(find::TQuery query, std::vector<const TMPEGAudio*> entries,
               std::vector<std::uint8_t> checked);
    // Stops a run and waits for its thread: afterwards nothing reads the
    // entries any more and no answer of it arrives.
    void cancel();
    bool isRunning() const { return m_running; }

    // Entries a run looks at between two looks at its cancel mark; small
    // enough that a cancel waits no longer than a blink.
    static constexpr std::size_t kChunk = 16384;

signals:
    void finished(const std::vector<int>& matches);

private:
    std::jthread m_thread;
    std::uint64_t m_generation = 0;
    bool m_running = false;
};

} // namespace qnlv
