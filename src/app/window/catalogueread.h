#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"

namespace qnlv {

// Reads a catalogue on a thread of its own into a list of its own, and hands
// the entries to the window's thread in batches, a few dozen times a second,
// with what the window counts of them: their checks and their sums, taken
// while each entry is fresh in the cache. The entries handed over are the
// window's to read and change; the thread never looks at them again. Their
// memory stays with this reader's list until the window takes it over
// (TMPEGAudioList::TakeStorageOf), which it must do before this goes.
class TCatalogueReader : public QObject {
    Q_OBJECT
public:
    // What arrived since the last take.
    struct TBatch {
        std::vector<TMPEGAudio*> items;
        std::vector<std::uint8_t> checked; // 1 for an entry stored with any mark
        std::vector<std::size_t> remark;   // positions in items with a mark above 1
        double length = 0;
        std::uint64_t duration = 0;
        double checkedLength = 0;
        std::uint64_t checkedDuration = 0;
    };
    // Set once the header has been read: it and the entries the file's size
    // promises.
    struct THead {
        TDatafileHeader header;
        int total = 0;
    };
    struct TEnd {
        int result = kResultOk;
        bool outOfMemory = false;
        TDatafileHeader header; // as the reader left it, for a file without entries
    };
    // Called on the reading thread after each entry read, with how many have
    // been; lets tests hold the reading at a point of their choosing.
    using TPace = std::function<void(int read, std::stop_token stop)>;

    explicit TCatalogueReader(QObject* parent = nullptr);
    ~TCatalogueReader() override;

    // Starts reading the file at path, whose name the entries report as
    // storedName; the new entries take like's default texts.
    void start(const std::filesystem::path& path, std::string storedName,
               const TMPEGAudioList& like, TPace pace = {});
    // Blocks until rows enough for a first screen have been read, or the
    // reading has ended.
    void waitForFirstRows();
    // Takes everything handed over so far; head and end are filled when
    // they have arrived and not been taken before.
    void take(TBatch& batch, std::optional<THead>& head, std::optional<TEnd>& end);
    // Stops the thread and waits for it; what it read stays in list().
    void stop();
    bool isRunning() const { return m_thread.joinable(); }
    // The list the thread reads into; only to be touched once it has stopped.
    TMPEGAudioList& list() { return m_list; }

    // Entries in the first batch: more rows than any screen shows.
    static constexpr std::size_t kFirstRows = 256;

signals:
    // Something was handed over since the last take (queued to this object's thread).
    void arrived();

private:
    void run(std::stop_token stop, std::filesystem::path path, std::string storedName, TPace pace);
    // Hands the thread's batch over; wakes the window's thread when it sleeps.
    void handOver(TBatch& local, const TDatafileHeader* header, int total,
                  const std::optional<TEnd>& end);

    TMPEGAudioList m_list;
    std::jthread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_handed;
    TBatch m_pending;
    std::optional<THead> m_head;
    std::optional<TEnd> m_end;
    bool m_headTaken = false;
    bool m_wakePosted = false;
};

} // namespace qnlv
