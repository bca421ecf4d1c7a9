#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>
#include <QTimer>

#include "audio/mpegaudio.h"
#include "find/query.h"
#include "find/searchindex.h"
#include "window/backgroundwork.h"
#include "window/columnorder.h"

namespace qnlv {

// Runs a query over a catalogue's entries on a thread of its own, so that
// typing in the filter box never waits for a million entries. The entries'
// texts are folded into a search index once, on the same thread, a block at
// a time between queries and before them; a query cancelled meanwhile leaves
// what was indexed for the next. The entries must stay in place until reset
// is given others. A new run cancels the one before, whose answer never
// arrives. The answer, the list positions of the matching entries in
// ascending order, arrives on the thread that owns this object, in one piece.
class TFilterRunner : public QObject {
    Q_OBJECT
public:
    explicit TFilterRunner(QObject* parent = nullptr);

    // A catalogue's entries in their list order, or none, with their texts
    // in encoding: whatever runs stops first, and the index starts over for
    // them in the background.
    void reset(std::vector<const TMPEGAudio*> entries, TTextEncoding encoding = {});
    // The list took a new order: position i holds the entry that was at
    // order[i]. A query under way is cancelled.
    void arrange(const std::vector<std::size_t>& order);
    // checked holds the check state of each list position, here whether
    // its entry is here (see find/presence.h).
    void start(find::TQuery query, std::vector<std::uint8_t> checked,
               std::vector<std::uint8_t> here = {});
    // Stops the run; the indexing goes on a little later.
    void cancel();
    // Stops the run and the indexing, until the next start, reset or
    // arrange: afterwards this runner reads no entry.
    void stop();
    bool isRunning() const { return m_finding; }
    // Keeps the index as far as it is made, without going on, until resume
    // (or a start, reset or arrange): a sort over the entries meanwhile has
    // every core to itself. A query under way runs on.
    void pause();
    void resume();
    // The index and the list's order as it knows them, once the index is
    // complete; nothing before. A complete index changes no more, so other
    // threads may read it.
    TIndexedTexts indexedTexts() const;

    // Whether the index is being made, or about to be.
    bool isIndexing() const { return m_work.isRunning() || m_prepareTimer.isActive(); }

    // How long the entries rest after a load or a new order before their
    // texts are indexed, so the window shows them first with all its time.
    static constexpr int kPrepareDelayMs = 300;

    // Entries the fallback without an index looks at between two looks at
    // its cancel mark.
    static constexpr std::size_t kChunk = 16384;

signals:
    void finished(const std::vector<int>& matches);
    // The run had not the memory for its answer; the rows shown stay.
    void failed();

private:
    void prepare();

    TBackgroundWork m_work;
    QTimer m_prepareTimer;
    std::shared_ptr<find::TSearchIndex> m_index = std::make_shared<find::TSearchIndex>();
    TTextEncoding m_encoding;
    // The index position of the entry at each list position; none while the
    // list is in the order the index was started in.
    std::shared_ptr<const std::vector<std::uint32_t>> m_positions;
    bool m_finding = false;
    bool m_paused = false;
    // Known on this object's thread from the answers of the work that made
    // the index, which alone writes it.
    bool m_indexReady = false;
};

} // namespace qnlv
