#include "audiolist.h"

#include <algorithm>
#include <string>

namespace qnlv {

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

TMPEGAudio* TMPEGAudioList::allocate()
{
    if (m_usedInLastBlock == m_lastBlockSize) {
        const std::size_t size =
            m_blocks.empty() ? kFirstBlockSize : std::min(m_lastBlockSize * 2, kMaxBlockSize);
        m_blocks.push_back(std::make_unique<TMPEGAudio[]>(size));
        m_lastBlockSize = size;
        m_usedInLastBlock = 0;
    }
    return &m_blocks.back()[m_usedInLastBlock++];
}

TMPEGAudio& TMPEGAudioList::appendNew()
{
    // Room first, so that a failed allocation leaves the list as it was.
    if (m_items.size() == m_items.capacity())
        m_items.reserve(std::max<std::size_t>(64, m_items.capacity() * 2));
    TMPEGAudio* item = allocate();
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

void TMPEGAudioList::Clear()
{
    m_items.clear();
    m_items.shrink_to_fit();
    m_blocks.clear();
    m_lastBlockSize = 0;
    m_usedInLastBlock = 0;
}

} // namespace qnlv
