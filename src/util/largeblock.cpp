#include "largeblock.h"

#include <cstdint>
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
    if (bytes == 0) bytes = 1;
    if (bytes < kPageSize) {
        block.m_data = ::operator new(bytes, std::nothrow);
        block.m_size = block.m_data ? bytes : 0;
        return block;
    }
    if (bytes > SIZE_MAX - 2 * kPageSize) return block;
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

} // namespace qnlv
