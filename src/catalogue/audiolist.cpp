#include "audiolist.h"

#include <algorithm>
#include <new>
#include <string>
#include <type_traits>

namespace qnlv {

// Blocks are freed without running destructors, and items are made in them
// one by one with placement new.
static_assert(std::is_trivially_destructible_v<TMPEGAudio>);

TMPEGAudio& TMPEGAudioList::Items(int index)
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *m_items[static_cast<std::size_t>(index)];
}

const TMPEGAudio& TMPEGAudioList::Items(int index) const
{
    return const_cast<TMPEGAudioList*>(this)->Items(index);
}

void TMPEGAudioList::reserveItems(std::size_t n)
{
    // The order first: were it to fail after the blocks, they would stay as
    // unused room.
    if (m_items.capacity() - m_items.size() < n) m_items.reserve(m_items.size() + n);
    std::size_t room = 0;
    for (std::size_t b = m_fillBlock; b < m_blocks.size(); ++b)
        room += blockCapacity(b) - (b == m_fillBlock ? m_usedInFillBlock : 0);
    if (n <= room) return;
    const std::size_t missing = n - room;
    if (missing > SIZE_MAX / sizeof(TMPEGAudio)) throw std::bad_alloc();
    constexpr std::size_t kItemsPerBlock = kMaxReservedBlockBytes / sizeof(TMPEGAudio);
    std::vector<TLargeBlock> fresh;
    fresh.reserve(missing / kItemsPerBlock + 1);
    for (std::size_t got = 0; got < missing;) {
        const std::size_t items = std::min(missing - got, kItemsPerBlock);
        TLargeBlock block = TLargeBlock::allocate(items * sizeof(TMPEGAudio));
        if (!block) throw std::bad_alloc();
        got += block.size() / sizeof(TMPEGAudio);
        fresh.push_back(std::move(block));
    }
    m_blocks.reserve(m_blocks.size() + fresh.size());
    for (auto& block : fresh) m_blocks.push_back(std::move(block));
}

void* TMPEGAudioList::allocate()
{
    if (m_blocks.empty() || m_usedInFillBlock == blockCapacity(m_fillBlock)) {
        if (!m_blocks.empty() && m_fillBlock + 1 < m_blocks.size()) {
            ++m_fillBlock;
        } else {
            const std::size_t size =
                m_blocks.empty() ? kFirstBlockSize
                                 : std::min(blockCapacity(m_blocks.size() - 1) * 2, kMaxBlockSize);
            m_blocks.reserve(m_blocks.size() + 1);
            TLargeBlock block = TLargeBlock::allocate(size * sizeof(TMPEGAudio));
            if (!block) throw std::bad_alloc();
            m_blocks.push_back(std::move(block));
            m_fillBlock = m_blocks.size() - 1;
        }
        m_usedInFillBlock = 0;
    }
    return blockItems(m_fillBlock) + m_usedInFillBlock++;
}

TMPEGAudio& TMPEGAudioList::appendNew()
{
    // Room first, so that a failed allocation leaves the list as it was.
    if (m_items.size() == m_items.capacity())
        m_items.reserve(std::max<std::size_t>(64, m_items.capacity() * 2));
    auto* item = new (allocate()) TMPEGAudio;
    item->DefaultArtist = DefaultArtist;
    item->DefaultTitle = DefaultTitle;
    item->DriveTypes = TMPEGAudio::kDefaultDriveTypes;
    m_items.push_back(item);
    return *item;
}

TMPEGAudio& TMPEGAudioList::Add(const TMPEGAudioRecord& record)
{
    TMPEGAudio& item = appendNew();
    item.Record = record;
    return item;
}

void TMPEGAudioList::AppendBorrowed(std::span<TMPEGAudio* const> items)
{
    m_items.insert(m_items.end(), items.begin(), items.end());
}

void TMPEGAudioList::ReserveOrder(std::size_t n)
{
    if (m_items.capacity() - m_items.size() < n) m_items.reserve(m_items.size() + n);
}

void TMPEGAudioList::TakeStorageOf(TMPEGAudioList& other)
{
    if (&other == this) return;
    // Taken blocks go before this list's own, below the block new items come
    // from, so that no item is ever made over one of theirs.
    m_blocks.reserve(m_blocks.size() + other.m_blocks.size());
    m_blocks.insert(m_blocks.begin(), std::make_move_iterator(other.m_blocks.begin()),
                    std::make_move_iterator(other.m_blocks.end()));
    if (m_blocks.size() > other.m_blocks.size())
        m_fillBlock += other.m_blocks.size();
    else {
        // This list had no blocks: the next item starts a fresh one.
        m_fillBlock = m_blocks.empty() ? 0 : m_blocks.size() - 1;
        m_usedInFillBlock = m_blocks.empty() ? 0 : blockCapacity(m_fillBlock);
    }
    other.m_blocks.clear();
    other.m_items.clear();
    other.m_items.shrink_to_fit();
    other.m_fillBlock = 0;
    other.m_usedInFillBlock = 0;
}

void TMPEGAudioList::Clear()
{
    m_items.clear();
    m_items.shrink_to_fit();
    m_blocks.clear();
    m_fillBlock = 0;
    m_usedInFillBlock = 0;
}

} // namespace qnlv
