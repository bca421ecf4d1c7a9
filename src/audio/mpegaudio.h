#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "util/datetime.h"

#include "util/textencoding.h"

namespace qnlv {

class TVolumeSnapshot;

#pragma pack(push, 1)

// A length byte followed by up to Cap text bytes, as catalogue records store
// texts. A damaged file may claim more than Cap bytes; every reader here uses
// at most Cap, so nothing reads past the field.
template <std::size_t Cap> struct TShortString {
    std::uint8_t Length;
    char Chars[Cap];

    static constexpr std::size_t Capacity = Cap;

    std::size_t size() const { return std::min<std::size_t>(Length, Cap); }
    std::string_view view() const { return {Chars, size()}; }
    std::string str() const { return std::string(view()); }
    bool empty() const { return size() == 0; }

    // Stores the length and the text; the bytes after the text keep what they
    // held, as an assignment to the field always did.
    void assign(std::string_view text)
    {
        const std::size_t n = std::min(text.size(), Cap);
        Length = static_cast<std::uint8_t>(n);
        if (n) std::memcpy(Chars, text.data(), n);
    }
    // Stores the text and clears every byte after it.
    void assignZeroFilled(std::string_view text)
    {
        std::memset(Chars, 0, Cap);
        assign(text);
    }
};

// A little-endian number stored as plain bytes. Record fields sit at odd
// offsets; as bytes they can be read, compared and passed by reference
// anywhere without misaligned access, on any host byte order.
template <typename T> struct TLittleEndian {
    using U = std::make_unsigned_t<T>;
    std::uint8_t Bytes[sizeof(T)];

    constexpr T get() const
    {
        U v = 0;
        for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<U>((v << 8) | Bytes[i]);
        return static_cast<T>(v);
    }
    constexpr operator T() const { return get(); }
    constexpr TLittleEndian& operator=(T value)
    {
        auto v = static_cast<U>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            Bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
        return *this;
    }
    friend std::ostream& operator<<(std::ostream& os, const TLittleEndian& v)
    {
        return os << +v.get();
    }
};

using TLE16 = TLittleEndian<std::uint16_t>;
using TLE32 = TLittleEndian<std::uint32_t>;
using TLEInt32 = TLittleEndian<std::int32_t>;

// One entry of a current catalogue datafile, byte for byte.
struct TMPEGAudioRecord {
    TShortString<3> TagMarker;
    TShortString<30> Title;
    TShortString<30> Artist;
    TShortString<30> Album;
    TShortString<4> Year;
    TShortString<30> Comment;
    std::uint8_t Genre;
    std::uint8_t Track;
    TLE16 Duration;
    TLEInt32 FileLength;
    std::uint8_t Version;
    std::uint8_t Layer;
    TLEInt32 SampleRate;
    TLEInt32 BitRate;
    TLE16 BPM;
    std::uint8_t Mode;
    std::uint8_t Copyright;
    std::uint8_t Original;
    std::uint8_t ErrorProtection;
    std::uint8_t Padding;
    TLE16 FrameLength;
    TLE16 CRC;
    TShortString<255> FileName;
    TLE32 FileDate;
    TLE16 AuxWord;
    TShortString<20> VolumeLabel;
    TLE16 Selection;
    std::uint8_t Reserved[45];
};

#pragma pack(pop)

static_assert(sizeof(TMPEGAudioRecord) == 492);
static_assert(offsetof(TMPEGAudioRecord, TagMarker) == 0);
static_assert(offsetof(TMPEGAudioRecord, Title) == 4);
static_assert(offsetof(TMPEGAudioRecord, Artist) == 35);
static_assert(offsetof(TMPEGAudioRecord, Album) == 66);
static_assert(offsetof(TMPEGAudioRecord, Year) == 97);
static_assert(offsetof(TMPEGAudioRecord, Comment) == 102);
static_assert(offsetof(TMPEGAudioRecord, Genre) == 133);
static_assert(offsetof(TMPEGAudioRecord, Track) == 134);
static_assert(offsetof(TMPEGAudioRecord, Duration) == 135);
static_assert(offsetof(TMPEGAudioRecord, FileLength) == 137);
static_assert(offsetof(TMPEGAudioRecord, Version) == 141);
static_assert(offsetof(TMPEGAudioRecord, Layer) == 142);
static_assert(offsetof(TMPEGAudioRecord, SampleRate) == 143);
static_assert(offsetof(TMPEGAudioRecord, BitRate) == 147);
static_assert(offsetof(TMPEGAudioRecord, BPM) == 151);
static_assert(offsetof(TMPEGAudioRecord, Mode) == 153);
static_assert(offsetof(TMPEGAudioRecord, Copyright) == 154);
static_assert(offsetof(TMPEGAudioRecord, Original) == 155);
static_assert(offsetof(TMPEGAudioRecord, ErrorProtection) == 156);
static_assert(offsetof(TMPEGAudioRecord, Padding) == 157);
static_assert(offsetof(TMPEGAudioRecord, FrameLength) == 158);
static_assert(offsetof(TMPEGAudioRecord, CRC) == 160);
static_assert(offsetof(TMPEGAudioRecord, FileName) == 162);
static_assert(offsetof(TMPEGAudioRecord, FileDate) == 418);
static_assert(offsetof(TMPEGAudioRecord, AuxWord) == 422);
static_assert(offsetof(TMPEGAudioRecord, VolumeLabel) == 424);
static_assert(offsetof(TMPEGAudioRecord, Selection) == 445);
static_assert(offsetof(TMPEGAudioRecord, Reserved) == 447);

constexpr std::size_t kRecordSize = sizeof(TMPEGAudioRecord);

// The record's bytes as a file holds them, and back: the record is its own
// file image, so these are plain copies.
void recordFromBytes(TMPEGAudioRecord& rec, const std::uint8_t* bytes);
void recordToBytes(const TMPEGAudioRecord& rec, std::uint8_t* bytes);

std::uint16_t CalcFrameLength(std::uint8_t layer, std::int32_t sampleRate, std::int32_t bitRate,
                              std::uint8_t padding);
bool IsHeaderValid(const TMPEGAudioRecord& rec);
// Decodes a frame header (first byte most significant) into the technical
// fields; the record's FileLength must already hold the file size.
bool DecodeHeader(std::uint32_t header, TMPEGAudioRecord& rec);

class TMPEGAudio {
public:
    TMPEGAudio(); // the record is all zero, not the Reset values

    // Bit k stands for drive type k + 2; the default leaves out removable drives.
    static constexpr std::uint8_t kDefaultDriveTypes = 30;

    TMPEGAudioRecord Record;
    TShortString<30> DefaultArtist;
    TShortString<30> DefaultTitle;
    std::uint8_t DriveTypes = kDefaultDriveTypes;

    void Reset();
    bool DecodeHeader(std::uint32_t header) { return qnlv::DecodeHeader(header, Record); }
    bool IsValid() const;

    std::string GetArtist() const;
    std::string GetTitle() const;
    std::string GetFileName() const { return Record.FileName.str(); }
    // Where the item's file is on this system. The stored path is in the
    // catalogue's encoding (when the file is not found by its text, its very
    // bytes are tried, as a scan keeps a name that is no UTF-8), with either
    // slash as separator; a relative one is taken relative to
    // catalogueFolder, the folder of the catalogue the item came from (the
    // current folder when empty). When no file is there, the drive carrying
    // the item's VolumeLabel among its DriveTypes gives the root, and the
    // stored path below its drive letter (or below "/") the rest, matched
    // ignoring letter case. Without such a drive the path comes back as it
    // was ("D:\Music\a.mp3" as "D:/Music/a.mp3"). The result is not checked
    // again: callers test whether the file exists. Empty for a stored path
    // that can name no file (StoredPathProblem), which is never looked for.
    std::filesystem::path GetRealFileName(const std::filesystem::path& catalogueFolder = {},
                                          TTextEncoding encoding = {}) const;
    // The same with the volumes a command looked at once for all its entries.
    std::filesystem::path GetRealFileName(const std::filesystem::path& catalogueFolder,
                                          TVolumeSnapshot& volumes,
                                          TTextEncoding encoding = {}) const;
    // 0 when FileDate is 0 or holds an impossible date or time.
    TDateTime GetFileDateTime() const;
    void SetSelection(std::uint16_t value) { Record.Selection = value; }
    bool isChecked() const { return Record.Selection.get() != 0; }

    std::string GetGenreText() const;
    std::string GetLayerText() const;
    std::string GetModeText() const;
    std::string GetCopyrightText(std::string_view yes, std::string_view no) const;
    std::string GetOriginalText(std::string_view yes, std::string_view no) const;
    std::string GetErrorProtectionText(std::string_view yes, std::string_view no) const;
};

} // namespace qnlv
