#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

namespace qnlv {

// Memory for arrays of many megabytes that are filled once and kept: whole
// 2 MB pages, which the system may back with huge pages, so that filling them
// costs a few hundred page faults instead of hundreds of thousands. Smaller
// requests are plain heap memory. The memory is not initialised.
class TLargeBlock {
public:
    static constexpr std::size_t kPageSize = std::size_t{2} << 20;

    TLargeBlock() = default;
    ~TLargeBlock() { release(); }
    TLargeBlock(TLargeBlock&& other) noexcept;
    TLargeBlock& operator=(TLargeBlock&& other) noexcept;
    TLargeBlock(const TLargeBlock&) = delete;
    TLargeBlock& operator=(const TLargeBlock&) = delete;

    // At least bytes (rounded up to whole large pages from kPageSize on); an
    // empty block when the memory cannot be had.
    static TLargeBlock allocate(std::size_t bytes) noexcept;

    // Has the system set up the pages of [data, data + bytes), a range of
    // large pages inside a block, without changing what they hold; false
    // where it cannot be asked to.
    static bool populate(void* data, std::size_t bytes) noexcept;

    void* data() const { return m_data; }
    // What the block holds, which may be more than was asked for.
    std::size_t size() const { return m_size; }
    explicit operator bool() const { return m_data != nullptr; }
    // Whether the block is whole large pages of its own.
    bool paged() const { return m_paged; }

private:
    void release() noexcept;

    void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_paged = false;
};

// Sets up the pages of blocks on a thread of its own, ahead of the code that
// fills them: the system's zeroing of fresh memory then runs beside the
// filling instead of inside it. Stops at the next few megabytes when told or
// destroyed; what it set up and nobody filled stays part of its block.
class TPrefaulter {
public:
    TPrefaulter() = default;
    ~TPrefaulter() { stop(); }
    TPrefaulter(const TPrefaulter&) = delete;
    TPrefaulter& operator=(const TPrefaulter&) = delete;

    // Does nothing on a single processor, for blocks that are not paged, or
    // where no thread can be had.
    void start(const TLargeBlock* blocks, std::size_t count);
    void stop();

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace qnlv
