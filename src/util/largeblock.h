#pragma once

#include <cstddef>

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

    void* data() const { return m_data; }
    // What the block holds, which may be more than was asked for.
    std::size_t size() const { return m_size; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    void release() noexcept;

    void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_paged = false;
};

} // namespace qnlv
