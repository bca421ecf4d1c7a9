/*
 * Large blocks are taken as whole 2 MB-aligned anonymous mappings where mmap exists, or as
 * page-aligned heap memory elsewhere; small requests come from the plain heap. Each block records
 * whether it is paged, so release frees it the same way it was obtained. TPrefaulter collects the
 * ranges of the paged blocks and populates them on its own thread, a few large pages at a time,
 * checking a stop flag between steps. start calls stop first, so at most one thread runs per
 * prefaulter.
 */
#include "largeblock.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <utility>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#define QNLV_HAVE_MMAN 1
#endif

namespace qnlv {
namespace {

#ifdef QNLV_HAVE_MMAN
// The mapping is made one page larger and trimmed to an aligned start: the
// system backs with huge pages only what is aligned to their size.
void* mapAligned(std::size_t bytes)
{
    const std::size_t span = bytes + TLargeBlock::kPageSize;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned =
        (start + TLargeBlock::kPageSize - 1) & ~std::uintptr_t{TLargeBlock::kPageSize - 1};
    // For example, a mapping that starts 1 MB past a 2 MB boundary gives head 1 MB and tail (2 MB
    // + bytes) - 1 MB - bytes = 1 MB; both are unmapped, leaving exactly bytes at the aligned
    // start.
    const std::size_t head = aligned - start;
    const std::size_t tail = span - head - bytes;
    if (head) ::munmap(raw, head);
    if (tail) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Only a request: where huge pages are off the memory is still good.
    ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}
#endif

} // namespace

TLargeBlock::TLargeBlock(TLargeBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_paged(other.m_paged)
{
}

TLargeBlock& TLargeBlock::operator=(TLargeBlock&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_paged = other.m_paged;
    }
    return *this;
}

TLargeBlock TLargeBlock::allocate(std::size_t bytes) noexcept
{
    TLargeBlock block;
    // A zero request still gets one byte, so success always leaves a non-null data() and operator
    // bool can tell it from failure.
    if (bytes == 0) bytes = 1;
    if (bytes < kPageSize) {
        block.m_data = ::operator new(bytes, std::nothrow);
        block.m_size = block.m_data ? bytes : 0;
        return block;
    }
    // This keeps the rounding below and the extra page in mapAligned from overflowing size_t.
    if (bytes > SIZE_MAX - 2 * kPageSize) return block;
    // For example, 3 MB rounds up to 4 MB, while exactly 2 MB stays 2 MB.
    const std::size_t rounded = (bytes + kPageSize - 1) / kPageSize * kPageSize;
#ifdef QNLV_HAVE_MMAN
    block.m_data = mapAligned(rounded);
#else
    block.m_data = ::operator new (rounded, std::align_val_t{kPageSize}, std::nothrow);
#endif
    if (block.m_data) {
        block.m_size = rounded;
        block.m_paged = true;
    }
    return block;
}

bool TLargeBlock::populate([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) noexcept
{
#if defined(QNLV_HAVE_MMAN) && defined(MADV_POPULATE_WRITE)
    // A failure here ends the prefault thread's work rather than retrying.
    return ::madvise(data, bytes, MADV_POPULATE_WRITE) == 0;
#else
    return false;
#endif
}

void TLargeBlock::release() noexcept
{
    if (!m_data) return;
    if (!m_paged) {
        ::operator delete(m_data);
    } else {
#ifdef QNLV_HAVE_MMAN
        ::munmap(m_data, m_size);
#else
        ::operator delete (m_data, std::align_val_t{kPageSize});
#endif
    }
    m_data = nullptr;
    m_size = 0;
}

void TPrefaulter::start(const TLargeBlock* blocks, std::size_t count)
{
    stop();
    if (std::thread::hardware_concurrency() < 2) return;
    std::vector<std::pair<char*, std::size_t>> ranges;
    for (std::size_t i = 0; i < count; ++i)
        if (blocks[i].paged())
            ranges.emplace_back(static_cast<char*>(blocks[i].data()), blocks[i].size());
    if (ranges.empty()) return;
    m_stop = false;
    try {
        // The thread writes into the blocks' pages, so stop must be called before any of those
        // blocks is released or moved from.
        m_thread = std::thread([this, ranges = std::move(ranges)] {
            // A few large pages at a time, so that a stop is seen soon.
            constexpr std::size_t kStep = 2 * TLargeBlock::kPageSize;
            for (const auto& [data, size] : ranges) {
                for (std::size_t done = 0; done < size; done += kStep) {
                    if (m_stop.load(std::memory_order_relaxed)) return;
                    if (!TLargeBlock::populate(data + done, std::min(kStep, size - done))) return;
                }
            }
        });
    } catch (const std::exception&) {
        // Without a thread the filling sets up its pages itself.
    }
}

void TPrefaulter::stop()
{
    if (!m_thread.joinable()) return;
    // The thread sees the flag at its next step, so the join waits for at most one more populate
    // call of 4 MB.
    m_stop = true;
    m_thread.join();
}

} // namespace qnlv
