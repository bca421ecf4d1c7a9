/*
 * Runs chunk fillers on several threads and hands their texts to one writer in chunk order. Each
 * thread claims chunk numbers from a shared atomic counter and fills its own TTextChunk. Under one
 * mutex, a thread then either writes the text at once, if its chunk is next, or parks it in a map
 * keyed by chunk number; writing a chunk drains the parked chunks that follow it. A condition
 * variable wakes threads held by the run-ahead limit or waiting to spill. Shrinking end stops
 * every thread.
 */
#include "orderedtext.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qnlv {

void TTextChunk::append(std::string_view text)
{
    // room may reallocate or spill, so the pointer is taken once and written() sets the end from
    // it.
    char* to = room(text.size());
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    written(to + text.size());
}

void TTextChunk::makeRoom(std::size_t n)
{
    // With a spill, the text already held goes out before the buffer would pass kMost, and the
    // buffer is kept if it is large enough. A first piece larger than kMost still grows the
    // buffer, because m_used is 0.
    if (m_spill && m_used > 0 && m_used + n > kMost) {
        m_spill(view());
        m_used = 0;
        if (m_capacity >= n) return;
    }
    // Doubles between 64 KiB and kMost, but never below the need: from capacity 0, a need of 100
    // bytes gets 65536.
    const std::size_t capacity =
        std::max(m_used + n, std::clamp(2 * m_capacity, std::size_t{64 * 1024}, kMost));
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_used) std::memcpy(data.get(), m_data.get(), m_used);
    m_data = std::move(data);
    m_capacity = capacity;
}

unsigned sharedThreads()
{
    // hardware_concurrency may return 0, which the clamp lifts to 1.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

bool writeChunksInOrder(std::uint64_t count, const TChunkFillerMaker& make, const TTextWrite& write,
                        unsigned threads)
{
    // No more threads than chunks, and at least one even for zero chunks or zero threads: 3 chunks
    // with 4 threads run on 3.
    const std::uint64_t threadCount =
        std::min<std::uint64_t>(std::max(threads, 1u), std::max<std::uint64_t>(count, 1));
    // How far a thread may run ahead of the chunk written next: the texts
    // of the chunks between are held until then.
    const std::uint64_t ahead = 2 * threadCount;

    struct TFinished {
        std::unique_ptr<TTextChunk> text;
        bool last = false; // the text ends with it
    };
    std::atomic<std::uint64_t> claimed{0};
    std::mutex mutex;
    std::condition_variable moved;
    std::uint64_t nextToWrite = 0;
    std::uint64_t end = count;                   // no chunk from here on is written
    std::map<std::uint64_t, TFinished> finished; // done, waiting for those before them
    std::vector<std::unique_ptr<TTextChunk>> spare;
    bool stopped = false;
    std::exception_ptr error;

    // With the lock held.
    const auto hand = [&](std::string_view text) {
        // A refusal from write sets end to 0, which puts every chunk out of range and stops all
        // threads.
        if (!write(text)) {
            stopped = true;
            end = 0;
        }
    };
    // With the lock held: chunk k's text goes out, then every finished one
    // that follows it in order.
    const auto writeFrom = [&](std::uint64_t k, std::string_view text, bool last) {
        // A chunk at or past end still advances nextToWrite but is not written.
        if (k < end) hand(text);
        nextToWrite = k + 1;
        // A filler's false ends the text after chunk k, so later chunks are dropped even if
        // already parked.
        if (last) {
            stopped = true;
            end = std::min(end, k + 1);
        }
        for (auto it = finished.begin(); it != finished.end() && it->first == nextToWrite;
             it = finished.erase(it)) {
            if (nextToWrite < end) {
                hand(it->second.text->view());
                if (it->second.last) {
                    stopped = true;
                    end = std::min(end, nextToWrite + 1);
                }
            }
            // Emptied buffers go to spare for threads that finish out of turn.
            it->second.text->clear();
            spare.push_back(std::move(it->second.text));
            ++nextToWrite;
        }
        // Wakes threads held by the run-ahead limit and any thread waiting to spill.
        moved.notify_all();
    };

    const auto work = [&] {
        try {
            std::uint64_t k = 0;
            // A chunk too large to hold waits for its turn and goes out in parts.
            TTextChunk text([&](std::string_view part) {
                // A spill waits until this thread's chunk k is next, so every earlier chunk is out
                // first. nextToWrite stays at k until writeFrom sends the rest, so no other
                // chunk's text can come between the parts.
                std::unique_lock lock(mutex);
                moved.wait(lock, [&] { return nextToWrite == k || k >= end; });
                if (k < end) hand(part);
            });
            const TChunkFiller fill = make(text);
            // The atomic post-increment gives each chunk number to one thread, and a thread that
            // draws a number past count leaves.
            for (k = claimed++; k < count; k = claimed++) {
                {
                    std::unique_lock lock(mutex);
                    // With two threads ahead is 4, so while chunk 0 is unwritten no thread starts
                    // chunk 4 or later.
                    moved.wait(lock, [&] { return k < nextToWrite + ahead || k >= end; });
                    if (k >= end) break;
                }
                // The filler runs outside the lock; this is the work the threads share.
                const bool goOn = fill(k);
                const std::lock_guard lock(mutex);
                // end may have shrunk while the filler ran, and the text is then dropped.
                if (k >= end) break;
                if (k == nextToWrite) {
                    writeFrom(k, text.view(), !goOn);
                    text.clear();
                } else {
                    std::unique_ptr<TTextChunk> held;
                    if (spare.empty()) {
                        held = std::make_unique<TTextChunk>();
                    } else {
                        held = std::move(spare.back());
                        spare.pop_back();
                    }
                    // Swapping moves the filled buffer into the map and leaves the filler's
                    // TTextChunk object in place with empty room, so the reference the filler
                    // holds stays valid.
                    held->swap(text);
                    finished.emplace(k, TFinished{std::move(held), !goOn});
                }
            }
        } catch (...) {
            const std::lock_guard lock(mutex);
            if (!error) error = std::current_exception();
            // Only the first exception is kept; setting end to 0 stops the other threads.
            end = 0;
            moved.notify_all();
        }
    };

    std::vector<std::jthread> helpers;
    helpers.reserve(static_cast<std::size_t>(threadCount - 1));
    for (std::uint64_t t = 1; t < threadCount; ++t) {
        try {
            // The calling thread works too, so threadCount - 1 helpers are started.
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: those running take every chunk.
            break;
        }
    }
    work();
    // All threads must have stopped before error and stopped are read.
    for (auto& t : helpers) t.join();
    if (error) std::rethrow_exception(error);
    return !stopped;
}

} // namespace qnlv
