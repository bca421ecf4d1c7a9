#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/mpegaudio.h"
#include "util/bytesink.h"
#include "util/largeblock.h"

namespace qnlv {

class TByteSource;
struct TFileKindDetail;

// The list's index error; its text is what the user would see.
class EListError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// Result codes of the list's file operations.
enum : int {
    kResultOk = 0,
    kResultFailed = -1,
    kResultCancelled = -2,
    kResultBadSize = -3,
    kResultWriteCancelled = 2, // the datafile writer reports a cancellation as +2
};

// Header outputs of ReadDatafile, in file order. An output the reader did not
// reach (bad signature, file ending inside the header) stays empty.
struct TDatafileHeader {
    std::optional<int> Version;
    std::optional<std::string> AppId;
    std::optional<std::uint8_t> HeaderKind;
    std::optional<std::uint16_t> HeaderSize;
    std::optional<std::vector<std::uint8_t>> HeaderData;
};

class TMPEGAudioList {
public:
    using TLoadProgress = std::function<bool(const TMPEGAudio& item, const std::string& fileName,
                                             int index, int total)>;
    using TSaveProgress = std::function<bool(const TMPEGAudio& item, int position)>;
    using TSortCompare = std::function<int(const TMPEGAudio& a, const TMPEGAudio& b)>;

    TMPEGAudioList() = default;
    ~TMPEGAudioList() = default;
    TMPEGAudioList(const TMPEGAudioList&) = delete;
    TMPEGAudioList& operator=(const TMPEGAudioList&) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    // Throws EListError "List index out of bounds (%d)" for a bad index.
    TMPEGAudio& Items(int index);
    const TMPEGAudio& Items(int index) const;
    // Copies the record into a new item at the end; the source is never shared.
    TMPEGAudio& Add(const TMPEGAudioRecord& record);
    void Clear();

    int ReadDatafile(const std::filesystem::path& fileName, TDatafileHeader& header);
    // The same reader over any byte source; fileName is what progress reports.
    int ReadDatafile(TByteSource& source, const std::string& fileName, TDatafileHeader& header);
    // As ReadDatafile, but a file whose size is no whole number of entries
    // (cut short in copying, or with bytes added) still gives the whole
    // entries before the damage, and the answer is kResultBadSize all the
    // same, so that the caller says what could not be read.
    int ReadDamagedDatafile(TByteSource& source, const std::string& fileName,
                            TDatafileHeader& header);

    // HeaderData shorter than the header size is filled up with zeros.
    int WriteDatafile(const std::filesystem::path& fileName, bool append, bool relativePaths,
                      bool validOnly, bool checkedOnly, std::string_view appId,
                      std::uint8_t headerKind, std::uint16_t headerSize,
                      std::span<const std::uint8_t> headerData);
    // The same entries into any byte sink: with the header unless the bytes
    // go after a datafile's own, and with names inside storedFolder (when
    // given, as storedFolderOf makes it) cut to the part after it.
    int WriteDatafile(TByteSink& out, bool withHeader, std::string_view storedFolder,
                      bool validOnly, bool checkedOnly, std::string_view appId,
                      std::uint8_t headerKind, std::uint16_t headerSize,
                      std::span<const std::uint8_t> headerData);
    int WritePlaylist(const std::filesystem::path& fileName, bool append, bool checkedOnly,
                      bool validOnly, bool relativePaths);

    // Kind of a file given to the viewer: -1 unreadable, 0 other, 1 playlist,
    // 2 datafile, 3 MPEG audio stream. detail, when given, tells a file cut
    // short from one that cannot be read.
    int DetectFileKind(const std::filesystem::path& fileName, TFileKindDetail* detail = nullptr);
    // The same over any byte source; name is what the ".M3U" test looks at.
    int DetectFileKind(TByteSource& source, std::string_view name);
    // Reorders the items by SortMode, SortTemplate or OnSortCompare.
    void Sort();
    // Puts the items in an order worked out elsewhere: position i receives
    // the item that was at order[i]. Anything but a permutation of the
    // positions leaves the list as it was and answers false.
    bool Arrange(std::span<const std::size_t> order);

    // A list being read elsewhere, shown through this one as it grows: its
    // items are appended here by their addresses while their memory stays
    // with the other list, which must live until TakeStorageOf.
    void AppendBorrowed(std::span<TMPEGAudio* const> items);
    // Room in the order for n more items, so appending them moves nothing.
    void ReserveOrder(std::size_t n);
    // The memory of every item of other becomes this list's, whether this
    // list shows the item or not; other is left empty. Items this list made
    // itself stay as they are, and new ones never reuse the memory taken.
    void TakeStorageOf(TMPEGAudioList& other);

    // The system's reason for the last failed write, for the caller's message.
    const std::string& lastErrorText() const { return m_lastError; }
    // Positions (0-based) of the entries the last WritePlaylist left out
    // because their stored path holds a control character: a line break in
    // it would start lines of its own, a player's address or comment among
    // them, and no Windows path holds one.
    const std::vector<int>& playlistLeftOut() const { return m_playlistLeftOut; }

    TLoadProgress OnLoadProgress;
    TSaveProgress OnSaveProgress;
    TShortString<30> DefaultArtist{};
    TShortString<30> DefaultTitle{};
    std::uint8_t SortMode = 0;
    bool SortDescending = false;
    std::string SortTemplate;
    TSortCompare OnSortCompare;
    std::int32_t ScanLimit = 0;
    // The encoding of the items' texts, which names of files here are
    // converted into where they meet stored paths (relative paths written).
    TTextEncoding TextEncoding;

    // Items in list order, for code that walks the whole list.
    std::span<TMPEGAudio* const> items() const { return m_items; }

private:
    int readEntries(TByteSource& source, const std::string& fileName, TDatafileHeader& header,
                    bool wholeEntriesOfDamaged);
    // Room for n more items without another allocation, and for their places
    // in the order; on failure (std::bad_alloc) the list is as it was.
    void reserveItems(std::size_t n);
    // Memory for the next item, not yet an object.
    void* allocate();
    // Gives back the memory allocate() just handed out.
    void unallocate() { --m_usedInFillBlock; }
    // A new item at the end with the list's defaults and an undefined record.
    TMPEGAudio& appendNew();
    std::size_t blockCapacity(std::size_t block) const
    {
        return m_blocks[block].size() / sizeof(TMPEGAudio);
    }
    TMPEGAudio* blockItems(std::size_t block) const
    {
        return static_cast<TMPEGAudio*>(m_blocks[block].data());
    }

    // Items live in blocks so that a million of them cost a few allocations
    // and never move; the order lives in m_items. Blocks grow from small,
    // because most short-lived lists hold a handful of items; a reader that
    // knows its count takes room for all of them at once, in large pages.
    // Items are made in a block only as they are handed out, so unused room
    // costs address space, not memory.
    static constexpr std::size_t kFirstBlockSize = 16;
    static constexpr std::size_t kMaxBlockSize = 4096;
    static constexpr std::size_t kMaxReservedBlockBytes = std::size_t{64} << 20;
    std::vector<TLargeBlock> m_blocks;
    std::size_t m_fillBlock = 0; // the block new items come from
    std::size_t m_usedInFillBlock = 0;
    std::vector<TMPEGAudio*> m_items;
    std::string m_lastError;
    std::vector<int> m_playlistLeftOut;
};

} // namespace qnlv
