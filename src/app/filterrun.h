#pragma once

#include <cstdint>
#include <vector>

#include <QObject>

#include "audio/mpegaudio.h"
#include "background.h"
#include "find/query.h"

namespace qnlv {

// Runs a query over a catalogue's entries on a thread of its own, so that
// typing in the filter box never waits for a million entries. It reads the
// entries in list order and their checks as they were when it started; the
// entries themselves must stay in place until the run has ended or been
// cancelled. A new run cancels the one before, whose answer never arrives.
// The answer, the list positions of the matching entries in ascending
// order, arrives on the thread that owns this object, in one piece.
class TFilterRunner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void start(find::TQuery query, std::vector<const TMPEGAudio*> entries,
               std::vector<std::uint8_t> checked);
    void cancel() { m_work.cancel(); }
    bool isRunning() const { return m_work.isRunning(); }

    // Entries a run looks at between two looks at its cancel mark; small
    // enough that a cancel waits no longer than a blink.
    static constexpr std::size_t kChunk = 16384;

signals:
    void finished(const std::vector<int>& matches);

private:
    TBackgroundWork m_work;
};

} // namespace qnlv
