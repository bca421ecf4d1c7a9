#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace qnlv {

// A chunk's text, gathered in memory until its turn to be written: written
// straight into through room() and written().
class TTextChunk {
public:
    // A chunk holds no more text than this, unless one piece is larger: a
    // template of many wide fields makes megabytes per entry.
    static constexpr std::size_t kMost = 4 * 1024 * 1024;
    // Where the text goes early when it would grow past kMost; without one
    // the chunk grows as far as it must.
    using TSpill = std::function<void(std::string_view text)>;

    TTextChunk() = default;
    explicit TTextChunk(TSpill spill) : m_spill(std::move(spill)) {}

    // At least n bytes of room after the text, valid until the next call.
    char* room(std::size_t n)
    {
        if (m_capacity - m_used < n) makeRoom(n);
        return m_data.get() + m_used;
    }
    // The text now ends at end, which lies in the room last given.
    void written(const char* end) { m_used = static_cast<std::size_t>(end - m_data.get()); }
    // The text now takes n more bytes of the room last given.
    void advance(std::size_t n) { m_used += n; }
    void append(std::string_view text);
    std::string_view view() const { return {m_data.get(), m_used}; }
    void clear() { m_used = 0; }
    // Trades texts (and their room) with other; each keeps its own spill.
    void swap(TTextChunk& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_used, other.m_used);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    void makeRoom(std::size_t n);
    TSpill m_spill;
    std::unique_ptr<char[]> m_data;
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
};

// How many threads a command shares its work among: one per core, at most
// four, as more would only wait on the reading and the writing.
unsigned sharedThreads();

// Makes the text of chunk k (of a thread's own) into the TTextChunk it was
// made for; false when the text must end with this chunk (the input stopped
// being readable in it, or the work was called off).
using TChunkFiller = std::function<bool(std::uint64_t chunk)>;
// Runs once on each thread, making that thread's filler.
using TChunkFillerMaker = std::function<TChunkFiller(TTextChunk& into)>;
// Takes the text on in order; false stops the whole run.
using TTextWrite = std::function<bool(std::string_view text)>;

// The texts of chunks 0..count-1, made on up to threads threads (the calling
// thread is one of them) and handed to write in the chunks' order: a text
// made of many entries costs its time in the making, which threads share.
// A thread that finishes out of turn leaves its text and takes the next
// chunk, so none waits for another's; none runs more than two chunks per
// thread ahead of the writing, so the texts held stay few. False when a
// filler answered false (its chunk's text and those before it are all
// written, none after) or write did. An exception from a filler or from
// write comes out of here once the threads have stopped.
bool writeChunksInOrder(std::uint64_t count, const TChunkFillerMaker& make, const TTextWrite& write,
                        unsigned threads = sharedThreads());

} // namespace qnlv
