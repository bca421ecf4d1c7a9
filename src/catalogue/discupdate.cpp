#include "discupdate.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>

#include "audiolist.h"
#include "datafile.h"
#include "scanner.h"
#include "util/bytesink.h"
#include "util/bytesource.h"
#include "util/storedpath.h"

namespace qnlv {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kLabelsAhead = 16;

// The disc's listed entries by stored path, hashed once. Open addressing in
// one array: a lookup touches a slot or two of a table that stays in cache,
// and the stored hash spares nearly every comparison of the paths
// themselves, each of which would reach into a record. A slot keeps the
// entries of one path as a chain in catalogue order, and where in the chain
// the next unpaired one is.
class TPathTable {
public:
    explicit TPathTable(std::span<const TMPEGAudio* const> entries) : m_entries(entries)
    {
        const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, entries.size() * 2));
        m_mask = size - 1;
        m_slots.resize(size);
        m_nextSame.assign(entries.size(), kNone);
        // Backwards, so that each chain is built front first in catalogue order.
        for (std::size_t i = entries.size(); i-- > 0;) {
            const std::string_view path = entries[i]->Record.FileName.view();
            const std::uint32_t hash = hashOf(path);
            TSlot& slot = find(path, hash);
            const auto index = static_cast<std::uint32_t>(i);
            if (slot.First != kNone) m_nextSame[i] = slot.Next;
            slot.Hash = hash;
            slot.First = index;
            slot.Next = index;
        }
    }

    // The first entry of path not taken yet, now taken; kNone when none is left.
    std::uint32_t take(std::string_view path)
    {
        TSlot& slot = find(path, hashOf(path));
        const std::uint32_t index = slot.Next;
        if (slot.First == kNone || index == kNone) return kNone;
        slot.Next = m_nextSame[index];
        return index;
    }

private:
    struct TSlot {
        std::uint32_t Hash = 0;
        std::uint32_t First = kNone; // an entry with the slot's path; kNone: a free slot
        std::uint32_t Next = kNone;  // the next one not taken yet
    };

    static std::uint32_t hashOf(std::string_view path)
    {
        const std::size_t h = std::hash<std::string_view>{}(path);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    // The slot of path, or the free slot where it would go.
    TSlot& find(std::string_view path, std::uint32_t hash)
    {
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            TSlot& slot = m_slots[at];
            if (slot.First == kNone) return slot;
            if (slot.Hash == hash && m_entries[slot.First]->Record.FileName.view() == path)
                return slot;
        }
    }

    std::span<const TMPEGAudio* const> m_entries;
    std::vector<TSlot> m_slots;
    std::vector<std::uint32_t> m_nextSame;
    std::size_t m_mask = 0;
};

// Calls visit with every record of the updated catalogue in order; stops
// when visit answers false.
template <typename Visit>
bool visitUpdated(std::span<const TMPEGAudio* const> catalogue,
                  std::span<const TMPEGAudioRecord> scanned, const TDiscComparison& comparison,
                  TDiscUpdateMode mode, Visit&& visit)
{
    const auto visitScanned = [&] {
        for (std::size_t j = 0; j < scanned.size(); ++j) {
            const TMPEGAudio* old = j < comparison.Paired.size() ? comparison.Paired[j] : nullptr;
            if (mode == TDiscUpdateMode::Replace && old) {
                TMPEGAudioRecord record = scanned[j];
                record.Selection = old->Record.Selection;
                if (!visit(record)) return false;
            } else if (!visit(scanned[j])) {
                return false;
            }
        }
        return true;
    };
    if (mode == TDiscUpdateMode::AddBeside) {
        for (const TMPEGAudio* item : catalogue)
            if (!visit(item->Record)) return false;
        return visitScanned();
    }
    bool placed = false;
    for (const TMPEGAudio* item : catalogue) {
        if (comparison.Disc.contains(item->Record)) {
            if (!placed && !visitScanned()) return false;
            placed = true;
            continue;
        }
        if (!visit(item->Record)) return false;
    }
    return placed || visitScanned();
}

constexpr std::pair<std::uint16_t, std::string_view> kChangeNames[] = {
    {ecSize, "size"},       {ecDuration, "duration"}, {ecDate, "date"},   {ecTagKind, "tag"},
    {ecTitle, "title"},     {ecArtist, "artist"},     {ecAlbum, "album"}, {ecYear, "year"},
    {ecComment, "comment"}, {ecGenre, "genre"},       {ecTrack, "track"},
};

} // namespace

bool TDiscKey::contains(const TMPEGAudioRecord& record) const
{
    const std::string_view label = record.VolumeLabel.view();
    // Most entries are another disc's: the length and first letter tell
    // without a call to compare the rest.
    if (label.size() != VolumeLabel.size() || (!label.empty() && label[0] != VolumeLabel[0]) ||
        label != VolumeLabel)
        return false;
    if (Folder.empty()) return true;
    const std::string_view path = record.FileName.view();
    if (!path.starts_with(Folder)) return false;
    return path.size() == Folder.size() || isPathSeparator(Folder.back()) ||
           isPathSeparator(path[Folder.size()]);
}

TDiscKey discKeyFor(const std::filesystem::path& folder, const TScanSettings& settings)
{
    TTextLoss loss;
    const TStoredLocation location = storedLocation(folder, settings, loss);
    TDiscKey key;
    key.VolumeLabel = location.VolumeLabel.substr(
        0, fitToCapacity(settings.Encoding, location.VolumeLabel,
                         decltype(TMPEGAudioRecord::VolumeLabel)::Capacity));
    key.Folder =
        location.FileName.substr(0, fitToCapacity(settings.Encoding, location.FileName,
                                                  decltype(TMPEGAudioRecord::FileName)::Capacity));
    return key;
}

std::uint16_t entryChanges(const TMPEGAudioRecord& listed, const TMPEGAudioRecord& scanned)
{
    std::uint16_t changes = 0;
    const auto mark = [&changes](bool differs, TEntryChange change) {
        if (differs) changes |= change;
    };
    mark(listed.FileLength.get() != scanned.FileLength.get(), ecSize);
    mark(listed.Duration.get() != scanned.Duration.get(), ecDuration);
    mark(listed.FileDate.get() != scanned.FileDate.get(), ecDate);
    mark(listed.TagMarker.view() != scanned.TagMarker.view(), ecTagKind);
    mark(listed.Title.view() != scanned.Title.view(), ecTitle);
    mark(listed.Artist.view() != scanned.Artist.view(), ecArtist);
    mark(listed.Album.view() != scanned.Album.view(), ecAlbum);
    mark(listed.Year.view() != scanned.Year.view(), ecYear);
    mark(listed.Comment.view() != scanned.Comment.view(), ecComment);
    mark(listed.Genre != scanned.Genre, ecGenre);
    mark(listed.Track != scanned.Track, ecTrack);
    return changes;
}

std::vector<std::string_view> entryChangeNames(std::uint16_t changes)
{
    std::vector<std::string_view> names;
    for (const auto& [bit, name] : kChangeNames)
        if (changes & bit) names.push_back(name);
    return names;
}

TDiscComparison compareDisc(std::span<const TMPEGAudio* const> catalogue, const TDiscKey& disc,
                            std::span<const TMPEGAudioRecord> scanned)
{
    TDiscComparison c;
    c.Disc = disc;
    TDiscDifferences& d = c.Differences;
    std::vector<const TMPEGAudio*> listed;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        // The labels are all this loop reads, one cache line in each item
        // of a list far larger than any cache; asking for them a few items
        // ahead saves a third of the time the loop waits for memory.
#if defined(__GNUC__)
        if (i + kLabelsAhead < catalogue.size())
            __builtin_prefetch(&catalogue[i + kLabelsAhead]->Record.VolumeLabel);
#endif
        if (disc.contains(catalogue[i]->Record)) listed.push_back(catalogue[i]);
    }
    d.Listed = listed.size();

    TPathTable table(listed);
    std::vector<bool> paired(listed.size(), false);
    c.Paired.assign(scanned.size(), nullptr);
    for (std::size_t j = 0; j < scanned.size(); ++j) {
        const TMPEGAudioRecord& record = scanned[j];
        const std::uint32_t i = table.take(record.FileName.view());
        if (i == kNone) {
            d.New.push_back(record.FileName.str());
            continue;
        }
        paired[i] = true;
        c.Paired[j] = listed[i];
        if (const std::uint16_t changes = entryChanges(listed[i]->Record, record))
            d.Changed.push_back({record.FileName.str(), changes});
        else
            ++d.Unchanged;
    }
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (!paired[i]) d.Gone.push_back(listed[i]->Record.FileName.str());
    return c;
}

void applyDiscUpdate(std::span<const TMPEGAudio* const> catalogue,
                     std::span<const TMPEGAudioRecord> scanned, const TDiscComparison& comparison,
                     TDiscUpdateMode mode, TMPEGAudioList& out)
{
    visitUpdated(catalogue, scanned, comparison, mode, [&out](const TMPEGAudioRecord& record) {
        out.Add(record);
        return true;
    });
}

bool writeUpdatedCatalogue(TByteSink& out, std::span<const std::uint8_t> header,
                           std::span<const TMPEGAudio* const> catalogue,
                           std::span<const TMPEGAudioRecord> scanned,
                           const TDiscComparison& comparison, TDiscUpdateMode mode)
{
    if (!header.empty() && !out.write(header.data(), header.size())) return false;
    // A record is its own file image; the sink gathers them into large writes.
    return visitUpdated(
        catalogue, scanned, comparison, mode,
        [&out](const TMPEGAudioRecord& record) { return out.write(&record, kRecordSize); });
}

std::optional<std::size_t> firstListedDisc(const std::filesystem::path& catalogue,
                                           std::span<const TDiscKey> discs)
{
    if (discs.empty()) return std::nullopt;
    TFileByteSource src(catalogue);
    if (!src.isOpen()) return std::nullopt;
    TDatafileHeader header;
    TDatafileLayout layout;
    if (ReadDatafileHeader(src, header, layout) != kResultOk) return std::nullopt;
    const int version = *header.Version;
    if (version != 256 && version != 257 && version != kDatafileVersionCurrent) return std::nullopt;
    std::vector<std::uint8_t> entry(layout.entrySize);
    TMPEGAudio item;
    for (std::uint64_t n = 0; n < layout.entries; ++n) {
        if (src.read(entry.data(), entry.size()) != entry.size()) return std::nullopt;
        if (version == kDatafileVersionCurrent) {
            recordFromBytes(item.Record, entry.data());
        } else {
            item.Reset();
            if (version == 257)
                convertEntry257(entry.data(), item.Record);
            else
                convertEntry256(entry.data(), item.Record);
        }
        for (std::size_t k = 0; k < discs.size(); ++k)
            if (discs[k].contains(item.Record)) return k;
    }
    return std::nullopt;
}

} // namespace qnlv
