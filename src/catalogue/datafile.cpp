/*
 * Reads and writes catalogue datafiles and the contact blocks their headers can carry. A datafile
 * is a header followed by fixed-size entries. The header holds a length byte and signature, a
 * big-endian version, a length-prefixed application id, a kind byte, a block size and the block.
 * The current version stores each record as it lies in memory; versions 256 and 257 store older
 * layouts, which convertEntry256 and convertEntry257 translate field by field. ReadDatafileHeader
 * parses the header and works out the entry count from the bytes left, then readEntries reserves
 * room for all entries and reads them into the list. Writing builds the header with
 * DatafileHeaderBytes and sends the records out in chunks.
 */
#include "datafile.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "audiolist.h"
#include "util/atomicfile.h"
#include "util/bytes.h"
#include "util/bytesource.h"
#include "util/datetime.h"
#include "util/pending.h"
#include "util/storedpath.h"

namespace qnlv {

std::string_view appIdFor(TTextEncoding encoding)
{
    // Only UTF-8 has an id of its own; every other encoding is written with the code-page id.
    return encoding.id() == TEncodingId::Utf8 ? kAppIdUtf8 : kAppIdCodePage;
}

std::optional<TTextEncoding> markedEncoding(const std::optional<std::string>& appId)
{
    // Only the UTF-8 id names an encoding; any other id, or none, leaves the choice to the caller.
    if (appId && *appId == kAppIdUtf8) return TTextEncoding(TEncodingId::Utf8);
    return std::nullopt;
}

namespace {

// Entries between two calls of ProcessPendingMessages during a read or write:
// a few milliseconds of work, so the host stays responsive without paying
// for its event processing on every entry.
constexpr int kPendingMessagesInterval = 8192;

// One short-string field of a contact block: a length byte at offset, then up to capacity
// characters, so each field takes capacity + 1 bytes.
struct TextField {
    std::size_t offset;
    std::size_t capacity;
    std::string TContactData::*member;
};

// Each field begins right after the one before: Title at 0 with 30 characters ends at 30, so Name
// starts at 31, and ZIP at 93 with 10 leaves Country at 104.
constexpr TextField kOwnerLayout[] = {
    {0, 30, &TContactData::Title},     {31, 30, &TContactData::Name},
    {62, 30, &TContactData::City},     {93, 10, &TContactData::ZIP},
    {104, 20, &TContactData::Country}, {125, 30, &TContactData::Address},
    {156, 15, &TContactData::Phone},   {172, 15, &TContactData::Fax},
    {188, 30, &TContactData::EMail},   {219, 30, &TContactData::WEB},
};

// The first 16 bytes of an order form are reserved and written as zeros.
constexpr TextField kOrderFormLayout[] = {
    {16, 30, &TContactData::Name},     {47, 30, &TContactData::City},
    {78, 10, &TContactData::ZIP},      {89, 20, &TContactData::Country},
    {110, 30, &TContactData::Address}, {141, 15, &TContactData::Phone},
    {157, 15, &TContactData::Fax},     {173, 30, &TContactData::EMail},
};

template <std::size_t N>
std::vector<std::uint8_t> makeBlock(const TContactData& data, const TextField (&layout)[N],
                                    std::size_t size)
{
    // The block starts zeroed, so bytes after each text and past the last field stay zero; memcpy
    // writes unchecked, so size must reach past the last field's end.
    std::vector<std::uint8_t> block(size, 0);
    for (const auto& f : layout) {
        const std::string& text = data.*f.member;
        // A text longer than its field is cut to the capacity, and the length byte holds the cut
        // length.
        const std::size_t n = std::min(text.size(), f.capacity);
        block[f.offset] = static_cast<std::uint8_t>(n);
        std::memcpy(block.data() + f.offset + 1, text.data(), n);
    }
    return block;
}

template <std::size_t N>
TContactData parseBlock(std::span<const std::uint8_t> block, const TextField (&layout)[N])
{
    TContactData data;
    for (const auto& f : layout) {
        // A block too short to hold a field's length byte ends the parse there; that field and the
        // later ones stay empty.
        if (f.offset >= block.size()) break;
        // The length byte is bounded by the capacity and by the bytes left: in a 100-byte owner
        // block, ZIP at 93 may take at most min(10, 100 - 93 - 1) = 6 characters.
        const std::size_t room = std::min(f.capacity, block.size() - f.offset - 1);
        const std::size_t n = std::min<std::size_t>(block[f.offset], room);
        data.*f.member = std::string(reinterpret_cast<const char*>(block.data() + f.offset + 1), n);
    }
    return data;
}

// Copies an old entry's text into a record field: at most the field's
// capacity, and never more than the old field itself holds.
template <std::size_t Cap>
void takeText(TShortString<Cap>& field, const std::uint8_t* src, std::size_t srcCapacity)
{
    // The stored length byte counts only up to the smaller of the two capacities: a length byte of
    // 200 before a 30-character old field gives at most 30 characters.
    const std::size_t n = std::min<std::size_t>(src[0], std::min(srcCapacity, Cap));
    field.assign(std::string_view(reinterpret_cast<const char*>(src + 1), n));
}

template <std::size_t Cap> void clearAfterText(TShortString<Cap>& field)
{
    const std::size_t n = field.size();
    // Zeroes the field's bytes after its text, so nothing left from an earlier, longer text is
    // written out.
    std::memset(field.Chars + n, 0, Cap - n);
}

std::uint32_t fileDateFromDouble(const std::uint8_t* p)
{
    // Old entries store the date as a little-endian double of eight bytes, converted here to a
    // file date.
    return DateTimeToFileDate(getLEDouble(p));
}

} // namespace

const char* headerKindName(int kind)
{
    switch (kind) {
    case hkCustom:
        return "Custom";
    case hkCatalogue:
        return "Catalogue";
    case hkOrderForm:
        return "Order form";
    default:
        // Any unknown kind gets an empty name.
        return "";
    }
}

std::vector<std::uint8_t> makeOwnerBlock(const TContactData& data)
{
    return makeBlock(data, kOwnerLayout, kOwnerBlockSize);
}

std::vector<std::uint8_t> makeOrderFormBlock(const TContactData& data)
{
    return makeBlock(data, kOrderFormLayout, kOrderFormBlockSize);
}

TContactData parseOwnerBlock(std::span<const std::uint8_t> block)
{
    return parseBlock(block, kOwnerLayout);
}

TContactData parseOrderFormBlock(std::span<const std::uint8_t> block)
{
    return parseBlock(block, kOrderFormLayout);
}

// Decodes a six-byte real. Byte 0 is the exponent, biased by 129, and 0 means zero whatever the
// other bytes hold. Bytes 1 to 5, byte 5 the highest, give 39 fraction bits below an implied
// leading 1, and the top bit of byte 5 is the sign. Exponent 129 with a zero fraction gives 1.0,
// exponent 130 gives 2.0.
double real48ToDouble(const std::uint8_t* b)
{
    const int exponent = b[0];
    if (exponent == 0) return 0.0;
    std::uint64_t fraction = 0;
    for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | b[i];
    fraction &= (std::uint64_t{1} << 39) - 1;
    const bool negative = (b[5] & 0x80) != 0;
    const double mantissa = 1.0 + static_cast<double>(fraction) / 549755813888.0; // 2^39
    const double value = std::ldexp(mantissa, exponent - 129);
    return negative ? -value : value;
}

std::int32_t sampleRateFromReal48(const std::uint8_t* bytes)
{
    // The stored value is scaled by 1000 and rounded, so a stored 44.1 becomes 44100; a NaN, an
    // infinity or a value outside int32 gives 0 rather than an undefined conversion.
    const double hz = std::nearbyint(real48ToDouble(bytes) * 1000.0); // ties to even
    if (!std::isfinite(hz) || hz < static_cast<double>(INT32_MIN) ||
        hz > static_cast<double>(INT32_MAX))
        return 0;
    return static_cast<std::int32_t>(hz);
}

void readEntryInto(const std::uint8_t* entry, int version, TMPEGAudio& item)
{
    // The current layout is the record itself and is copied whole; older ones start from a reset
    // item, so fields they lack keep their reset values.
    if (version == kDatafileVersionCurrent) {
        std::memcpy(&item.Record, entry, kRecordSize);
        return;
    }
    item.Reset();
    if (version == 257)
        convertEntry257(entry, item.Record);
    else
        convertEntry256(entry, item.Record);
}

// In the 257 layout FileName holds up to 79 characters and the date takes the eight bytes from
// 241; AuxWord is stored in four bytes, of which only the low 16 bits are kept.
void convertEntry257(const std::uint8_t* e, TMPEGAudioRecord& r)
{
    takeText(r.TagMarker, e + 0, 3);
    takeText(r.Title, e + 4, 30);
    takeText(r.Artist, e + 35, 30);
    takeText(r.Album, e + 66, 30);
    takeText(r.Year, e + 97, 4);
    takeText(r.Comment, e + 102, 30);
    r.Genre = e[133];
    r.Track = e[134];
    r.Duration = getLE16(e + 135);
    r.FileLength = static_cast<std::int32_t>(getLE32(e + 137));
    r.Version = e[141];
    r.Layer = e[142];
    r.SampleRate = sampleRateFromReal48(e + 143);
    r.BitRate = static_cast<std::int32_t>(getLE32(e + 149));
    r.BPM = getLE16(e + 153);
    r.Mode = e[155];
    r.Copyright = e[156];
    r.Original = e[157];
    r.ErrorProtection = e[158];
    r.CRC = getLE16(e + 159);
    takeText(r.FileName, e + 161, 79);
    r.FileDate = fileDateFromDouble(e + 241);
    r.AuxWord = static_cast<std::uint16_t>(getLE32(e + 249));
    takeText(r.VolumeLabel, e + 253, 20);
}

// The 256 layout holds the same fields as 257 at other offsets (Duration at 136 rather than 135),
// with a 159-character FileName and everything after it shifted.
void convertEntry256(const std::uint8_t* e, TMPEGAudioRecord& r)
{
    takeText(r.TagMarker, e + 0, 3);
    takeText(r.Title, e + 4, 30);
    takeText(r.Artist, e + 35, 30);
    takeText(r.Album, e + 66, 30);
    takeText(r.Year, e + 97, 4);
    takeText(r.Comment, e + 102, 30);
    r.Genre = e[133];
    r.Track = e[134];
    r.Duration = getLE16(e + 136);
    r.FileLength = static_cast<std::int32_t>(getLE32(e + 140));
    r.Version = e[144];
    r.Layer = e[145];
    r.SampleRate = sampleRateFromReal48(e + 146);
    r.BitRate = static_cast<std::int32_t>(getLE32(e + 152));
    r.BPM = getLE16(e + 156);
    r.Mode = e[158];
    r.Copyright = e[159];
    r.Original = e[160];
    r.ErrorProtection = e[161];
    r.CRC = getLE16(e + 162);
    takeText(r.FileName, e + 164, 159);
    r.FileDate = fileDateFromDouble(e + 324);
    r.AuxWord = static_cast<std::uint16_t>(getLE32(e + 332));
    takeText(r.VolumeLabel, e + 336, 20);
}

int TMPEGAudioList::ReadDatafile(const std::filesystem::path& fileName, TDatafileHeader& header)
{
    TFileByteSource source(fileName);
    if (!source.isOpen()) return kResultFailed;
    // Progress reports the name in its stored-path form rather than as the system path.
    return ReadDatafile(source, toStoredPath(fileName), header);
}

int ReadDatafileHeader(TByteSource& src, TDatafileHeader& header, TDatafileLayout& layout)
{
    std::uint8_t head[10];
    // The first 10 bytes are a length byte, seven signature bytes and two version bytes; any
    // length byte of 7 or more is accepted.
    if (src.read(head, sizeof head) != sizeof head) return kResultFailed;
    if (head[0] < 7 || std::memcmp(head + 1, kDatafileSignature, 7) != 0) return kResultFailed;
    // Big-endian: the bytes 0x01 0x01 give version 257.
    const int version = head[8] * 256 + head[9];
    // Each output is set as soon as it is read, so a file ending inside the header leaves the
    // earlier outputs filled and the later ones empty.
    header.Version = version;

    const int idLength = src.getByte();
    if (idLength < 0) return kResultFailed;
    std::string appId(static_cast<std::size_t>(idLength), '\0');
    if (src.read(appId.data(), appId.size()) != appId.size()) return kResultFailed;
    header.AppId = std::move(appId);

    const int kind = src.getByte();
    if (kind < 0) return kResultFailed;
    header.HeaderKind = static_cast<std::uint8_t>(kind);

    std::uint16_t blockSize = 0;
    // Version 256 stores the block size in one byte; every other version stores it in two bytes,
    // little-endian.
    if (version == 256) {
        const int b = src.getByte();
        if (b < 0) return kResultFailed;
        blockSize = static_cast<std::uint16_t>(b);
    } else {
        std::uint8_t sz[2];
        if (src.read(sz, 2) != 2) return kResultFailed;
        blockSize = getLE16(sz);
    }
    header.HeaderSize = blockSize;
    std::vector<std::uint8_t> block(blockSize);
    if (src.read(block.data(), block.size()) != block.size()) return kResultFailed;
    header.HeaderData = std::move(block);

    // Unknown versions get the current entry size here; readEntries turns them away once it finds
    // entries to read.
    layout.entrySize = version == 256 ? 408 : version == 257 ? 324 : kRecordSize;
    // The count comes from the bytes after the header: 1000 bytes of 324-byte entries give 3
    // entries, and the 28 bytes left over make the answer kResultBadSize, with the layout still
    // filled in.
    const std::uint64_t rest = src.size() - src.position();
    layout.entries = rest / layout.entrySize;
    return rest % layout.entrySize != 0 ? kResultBadSize : kResultOk;
}

int TMPEGAudioList::ReadDatafile(TByteSource& src, const std::string& fileName,
                                 TDatafileHeader& header)
{
    return readEntries(src, fileName, header, false);
}

int TMPEGAudioList::ReadDamagedDatafile(TByteSource& src, const std::string& fileName,
                                        TDatafileHeader& header)
{
    return readEntries(src, fileName, header, true);
}

int TMPEGAudioList::readEntries(TByteSource& src, const std::string& fileName,
                                TDatafileHeader& header, bool wholeEntriesOfDamaged)
{
    TDatafileLayout layout;
    const int headerResult = ReadDatafileHeader(src, header, layout);
    // A bad size is an error unless the damaged reader asked for the whole entries; kResultBadSize
    // is then kept to be answered in place of kResultOk at the end.
    const bool damaged = headerResult == kResultBadSize && wholeEntriesOfDamaged;
    if (headerResult != kResultOk && !damaged) return headerResult;
    const int version = *header.Version;
    const std::size_t entrySize = layout.entrySize;
    const std::uint64_t entries = layout.entries;
    const int whole = damaged ? kResultBadSize : kResultOk;
    // With no entries nothing more is read and the version is not checked; a failed source still
    // fails.
    if (entries == 0) return src.failed() ? kResultFailed : whole;
    if (version != 256 && version != 257 && version != kDatafileVersionCurrent)
        return kResultFailed;
    // More entries than the list can count cannot be held in any case.
    if (entries > static_cast<std::uint64_t>(INT_MAX)) throw std::bad_alloc();
    const auto total = static_cast<int>(entries);
    // Room for every entry at once, before anything is added: the file's size
    // gives the count, and failing here leaves the list as it was.
    const std::size_t firstNewBlock = m_blocks.size();
    reserveItems(static_cast<std::size_t>(total));
    // The new room's pages are set up on another processor while this one
    // reads into the pages set up already.
    TPrefaulter prefaulter;
    prefaulter.start(m_blocks.data() + firstNewBlock, m_blocks.size() - firstNewBlock);

    // Each item is copy-constructed from the prototype, so every item read carries the list's
    // default texts.
    TMPEGAudio prototype;
    prototype.DefaultArtist = DefaultArtist;
    prototype.DefaultTitle = DefaultTitle;
    TMPEGAudio scratch;
    std::uint8_t entry[kRecordSize];
    int result = kResultOk;
    for (int number = 1; number <= total; ++number) {
        auto* item = new (allocate()) TMPEGAudio(prototype);
        bool complete;
        if (version == kDatafileVersionCurrent) {
            // The entry is the record itself: it is read straight into its item.
            complete = src.read(&item->Record, kRecordSize) == kRecordSize;
        } else {
            complete = src.read(entry, entrySize) == entrySize;
            if (complete) {
                // Scratch is reset before each conversion, so fields the old layout lacks do not
                // carry over from the entry before.
                scratch.Reset();
                if (version == 257)
                    convertEntry257(entry, scratch.Record);
                else
                    convertEntry256(entry, scratch.Record);
                item->Record = scratch.Record;
            }
        }
        if (!complete) {
            // A short read gives back the slot just taken, which needs no destructor since
            // TMPEGAudio is trivially destructible; items read before it stay in the list.
            unallocate();
            result = kResultFailed;
            break;
        }
        m_items.push_back(item); // reserved above, so it cannot fail
        // number is 1-based and total is the count from the file's size; a false answer stops the
        // read and keeps the items read so far.
        if (OnLoadProgress && !OnLoadProgress(*item, fileName, number, total)) {
            result = kResultCancelled;
            break;
        }
        if (number % kPendingMessagesInterval == 0) ProcessPendingMessages();
    }
    // A source that failed without a short read still fails the whole read.
    if (result == kResultOk && src.failed()) result = kResultFailed;
    return result == kResultOk ? whole : result;
}

std::size_t DatafileHeaderLength(const TDatafileHeader& header)
{
    const std::size_t idLength = header.AppId ? header.AppId->size() : 0;
    const std::size_t blockLength = header.HeaderData ? header.HeaderData->size() : 0;
    // The size field counts as two bytes, as DatafileHeaderBytes writes it: a 5-character id and
    // an empty block give 10 + 1 + 5 + 1 + 2 = 19.
    return 10 + 1 + idLength + 1 + 2 + blockLength;
}

std::vector<std::uint8_t> DatafileHeaderBytes(std::string_view appId, std::uint8_t headerKind,
                                              std::uint16_t headerSize,
                                              std::span<const std::uint8_t> headerData)
{
    // The catalogue and order-form kinds always get their own block sizes, whatever size is
    // passed.
    if (headerKind == hkCatalogue) headerSize = kOwnerBlockSize;
    if (headerKind == hkOrderForm) headerSize = kOrderFormBlockSize;
    std::vector<std::uint8_t> head;
    // The id's length must fit in its one length byte, so a longer id is cut to 255 bytes.
    const std::size_t idLength = std::min<std::size_t>(appId.size(), 255);
    head.reserve(16 + idLength + headerSize);
    // The length byte written is 9; ReadDatafileHeader accepts any value of 7 or more and compares
    // only the seven signature bytes.
    head.push_back(9);
    head.insert(head.end(), kDatafileSignature, kDatafileSignature + 7);
    // The version is written big-endian and the block size little-endian, matching what the reader
    // expects.
    head.push_back(kDatafileVersionCurrent >> 8);
    head.push_back(kDatafileVersionCurrent & 0xFF);
    head.push_back(static_cast<std::uint8_t>(idLength));
    head.insert(head.end(), appId.begin(), appId.begin() + static_cast<std::ptrdiff_t>(idLength));
    head.push_back(headerKind);
    head.push_back(static_cast<std::uint8_t>(headerSize & 0xFF));
    head.push_back(static_cast<std::uint8_t>(headerSize >> 8));
    // A caller's block shorter than the size written is filled with zeros
    // rather than read past its end.
    const std::size_t have = std::min<std::size_t>(headerData.size(), headerSize);
    head.insert(head.end(), headerData.begin(),
                headerData.begin() + static_cast<std::ptrdiff_t>(have));
    head.resize(head.size() + (headerSize - have), 0);
    return head;
}

std::string WriteEmptyDatafile(const std::filesystem::path& fileName, std::string_view appId,
                               std::uint8_t headerKind, std::uint16_t headerSize,
                               std::span<const std::uint8_t> headerData)
{
    const std::vector<std::uint8_t> head =
        DatafileHeaderBytes(appId, headerKind, headerSize, headerData);
    TOutputFile out;
    if (!out.open(fileName, TOutputFile::Mode::Replace) || !out.write(head.data(), head.size()) ||
        !out.commit()) {
        std::string reason = out.errorText();
        out.discard();
        // The output is discarded rather than committed, and a fixed text stands in when the
        // writer gives no reason; an empty answer means success.
        return reason.empty() ? std::string("it could not be written") : reason;
    }
    return {};
}

int TMPEGAudioList::WriteDatafile(const std::filesystem::path& fileName, bool append,
                                  bool relativePaths, bool validOnly, bool checkedOnly,
                                  std::string_view appId, std::uint8_t headerKind,
                                  std::uint16_t headerSize,
                                  std::span<const std::uint8_t> headerData)
{
    m_lastError.clear();
    // An empty list writes nothing and leaves any existing file untouched.
    if (Count() == 0) return kResultOk;

    const std::string folder =
        relativePaths ? storedFolderOf(fileName, TextEncoding) : std::string();
    std::error_code ec;
    // Appends only to a file that exists; if its existence cannot be checked, the file is treated
    // as absent and replaced. A header is written only when the file is replaced.
    const bool appendExisting = append && std::filesystem::exists(fileName, ec);
    TOutputFile out;
    if (!out.open(fileName,
                  appendExisting ? TOutputFile::Mode::Append : TOutputFile::Mode::Replace)) {
        m_lastError = out.errorText();
        return kResultFailed;
    }
    const int result = WriteDatafile(out, !appendExisting, folder, validOnly, checkedOnly, appId,
                                     headerKind, headerSize, headerData);
    // A cancelled write (kResultWriteCancelled) is still committed, keeping the entries written
    // before the cancel; only a failure is discarded.
    if (result == kResultFailed) {
        out.discard();
        return kResultFailed;
    }
    if (!out.commit()) {
        m_lastError = out.errorText();
        return kResultFailed;
    }
    return result;
}

int TMPEGAudioList::WriteDatafile(TByteSink& out, bool withHeader, std::string_view storedFolder,
                                  bool validOnly, bool checkedOnly, std::string_view appId,
                                  std::uint8_t headerKind, std::uint16_t headerSize,
                                  std::span<const std::uint8_t> headerData)
{
    m_lastError.clear();
    if (Count() == 0) return kResultOk;

    bool ok = true;
    if (withHeader) {
        const std::vector<std::uint8_t> head =
            DatafileHeaderBytes(appId, headerKind, headerSize, headerData);
        ok = out.write(head.data(), head.size());
    }

    // Entries go out in chunks of whole records, one write each. A short list
    // gets a chunk of its own size: every entry is copied in whole, so the
    // memory needs no clearing first, and a few entries cost no megabyte.
    const std::size_t chunkEntries = std::min<std::size_t>(2048, m_items.size());
    // The records start uninitialised; each slot is assigned a whole record before it is written.
    const auto chunk = std::make_unique_for_overwrite<TMPEGAudioRecord[]>(chunkEntries);
    std::size_t inChunk = 0;
    int result = kResultOk;
    for (int i = 0; ok && i < Count(); ++i) {
        const TMPEGAudio& item = *m_items[static_cast<std::size_t>(i)];
        // Entries skipped by the checked and valid filters still advance i, so progress gets the
        // entry's 1-based place in the list, not the count written.
        if (checkedOnly && item.Record.Selection == 0) continue;
        if (i % kPendingMessagesInterval == 0) ProcessPendingMessages();
        if (validOnly && !item.IsValid()) continue;
        // A false answer stops the loop, but the entries already in the chunk are still written
        // after it.
        if (OnSaveProgress && !OnSaveProgress(item, i + 1)) {
            result = kResultWriteCancelled;
            break;
        }
        TMPEGAudioRecord& entry = chunk[inChunk++];
        entry = item.Record;
        // The name is stored with every byte after it cleared.
        if (!storedFolder.empty())
            entry.FileName.assignZeroFilled(
                cutFolderPrefix(item.Record.FileName.view(), storedFolder));
        else
            clearAfterText(entry.FileName);
        // With 5000 entries the chunk holds 2048: two full writes in the loop and 904 entries
        // written after it.
        if (inChunk == chunkEntries) {
            ok = out.write(chunk.get(), inChunk * kRecordSize);
            inChunk = 0;
        }
    }
    if (ok && inChunk) ok = out.write(chunk.get(), inChunk * kRecordSize);
    // A write failure outweighs a cancel: the answer is kResultFailed, with the sink's error text
    // kept.
    if (!ok) {
        m_lastError = out.errorText();
        return kResultFailed;
    }
    return result;
}

} // namespace qnlv
