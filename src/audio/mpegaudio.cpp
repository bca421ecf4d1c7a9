/*
 * Decodes a 32-bit MPEG audio frame header into a catalogue record's technical fields. Bit rate
 * and sample rate come from tables, the duration from the file length, and the frame length from a
 * formula. DecodeHeader clears those fields, fills them only when the sync bits are present and
 * the version is known, and ends by checking them with IsHeaderValid, so the record's FileLength
 * must be set before the call. Records move to and from file bytes as plain copies of the packed
 * struct, and TMPEGAudio adds reset placeholders and fallback texts.
 */
#include "mpegaudio.h"

#include <cmath>

namespace qnlv {
namespace {

// Rows are indexed by the Version code (row 0 unused) and columns by the two sample-rate bits;
// bits 3 give 0, which later fails validation.
constexpr std::array<std::array<std::int32_t, 4>, 4> kSampleRates = {{
    {0, 0, 0, 0},
    {44100, 48000, 32000, 0},
    {22050, 24000, 16000, 0},
    {11025, 12000, 8000, 0},
}};

using BitRateRow = std::array<std::int32_t, 16>;
// Kilobits per second by the four bit-rate bits; index 0 and index 15 give 0, which fails
// validation.
constexpr BitRateRow kMpeg1Layer1 = {0,   32,  64,  96,  128, 160, 192, 224,
                                     256, 288, 320, 352, 384, 416, 448, 0};
constexpr BitRateRow kMpeg1Layer2 = {0,   32,  48,  56,  64,  80,  96,  112,
                                     128, 160, 192, 224, 256, 320, 384, 0};
constexpr BitRateRow kMpeg1Layer3 = {0,   32,  40,  48,  56,  64,  80,  96,
                                     112, 128, 160, 192, 224, 256, 320, 0};
constexpr BitRateRow kMpeg2Layer1 = {0,   32,  48,  56,  64,  80,  96,  112,
                                     128, 144, 160, 176, 192, 224, 256, 0};
constexpr BitRateRow kMpeg2Layer23 = {0,  8,  16, 24,  32,  40,  48,  56,
                                      64, 80, 96, 112, 128, 144, 160, 0};

// Version 1 has its own row per layer; versions 2 and 3 share the version 2 rows, with layer 1
// apart from layers 2 and 3.
std::int32_t bitRateFor(std::uint8_t version, std::uint8_t layer, unsigned index)
{
    if (layer == 0 || index > 15) return 0;
    if (version == 1) {
        if (layer == 1) return kMpeg1Layer1[index];
        if (layer == 2) return kMpeg1Layer2[index];
        return kMpeg1Layer3[index];
    }
    return layer == 1 ? kMpeg2Layer1[index] : kMpeg2Layer23[index];
}

} // namespace

void recordFromBytes(TMPEGAudioRecord& rec, const std::uint8_t* bytes)
{
    std::memcpy(&rec, bytes, kRecordSize);
}

void recordToBytes(const TMPEGAudioRecord& rec, std::uint8_t* bytes)
{
    std::memcpy(bytes, &rec, kRecordSize);
}

// Example: layer 3, 128 kbit/s, 44100 Hz, no padding gives 144000*128/44100 = 417.96, truncated to
// 417 bytes; in layer 1 the padding adds 4 bytes.
std::uint16_t CalcFrameLength(std::uint8_t layer, std::int32_t sampleRate, std::int32_t bitRate,
                              std::uint8_t padding)
{
    // A zero sample rate from the reserved bits returns 0 instead of dividing by zero.
    if (sampleRate <= 0) return 0;
    // Layers II and III use 144000 for every MPEG version; catalogues in the
    // field were written with this rule, so it stays.
    const double length = layer == 1 ? 12000.0 * bitRate / sampleRate + 4.0 * padding
                                     : 144000.0 * bitRate / sampleRate + padding;
    // A 16-bit field keeps the low word of whatever whole number comes out.
    const auto whole = static_cast<std::int64_t>(std::trunc(length));
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(whole) & 0xFFFF);
}

bool IsHeaderValid(const TMPEGAudioRecord& rec)
{
    // FileLength must exceed 5, and every decoded value must be nonzero.
    return rec.FileLength > 5 && rec.Version != 0 && rec.Layer != 0 && rec.BitRate > 0 &&
           rec.SampleRate > 0;
}

bool DecodeHeader(std::uint32_t header, TMPEGAudioRecord& rec)
{
    // Clearing first means a header rejected by the sync test leaves nothing from an earlier
    // decode in these fields.
    rec.Version = 0;
    rec.Layer = 0;
    rec.SampleRate = 0;
    rec.BitRate = 0;
    rec.Mode = 0;
    rec.Copyright = 0;
    rec.Original = 0;
    rec.ErrorProtection = 0;
    rec.Padding = 0;
    rec.FrameLength = 0;
    // The top 11 bits are the frame sync; without them the cleared record fails.
    if ((header & 0xFFE00000u) != 0xFFE00000u) return false;

    // Version bits 00, 01, 10 and 11 become codes 3 (MPEG 2.5), 0 (reserved), 2 and 1.
    static constexpr std::uint8_t kVersionByBits[4] = {3, 0, 2, 1};
    rec.Version = kVersionByBits[(header >> 19) & 3];
    if (rec.Version != 0) {
        // Layer bits 01, 10 and 11 give layers 3, 2 and 1; bits 00 give 4, which is stored as 0.
        const auto layer = static_cast<std::uint8_t>(4 - ((header >> 17) & 3));
        rec.Layer = layer == 4 ? 0 : layer;
        rec.SampleRate = kSampleRates[rec.Version][(header >> 10) & 3];
        rec.ErrorProtection = (header >> 16) & 1;
        rec.Copyright = (header >> 3) & 1;
        rec.Original = (header >> 2) & 1;
        rec.Mode = (header >> 6) & 3;
        rec.Padding = (header >> 9) & 1;
        rec.BitRate = bitRateFor(rec.Version, rec.Layer, (header >> 12) & 15);
        // 64-bit, because the file length times 8 overflows 32 bits; the
        // 16-bit field holds at most 65535 seconds.
        std::int64_t seconds = 0;
        if (rec.BitRate != 0)
            seconds = std::int64_t{rec.FileLength} * 8 / (std::int64_t{rec.BitRate} * 1000);
        rec.Duration = static_cast<std::uint16_t>(std::clamp<std::int64_t>(seconds, 0, 65535));
        rec.FrameLength = CalcFrameLength(rec.Layer, rec.SampleRate, rec.BitRate, rec.Padding);
    }
    return IsHeaderValid(rec);
}

TMPEGAudio::TMPEGAudio() : Record{}, DefaultArtist{}, DefaultTitle{} {}

void TMPEGAudio::Reset()
{
    // The "[notag]" texts and genre 255 mark a record without a tag; assign keeps the zero bytes
    // of the fresh record after each text.
    Record = TMPEGAudioRecord{};
    Record.TagMarker.assign("BAD");
    Record.Title.assign("[notag]");
    Record.Artist.assign("[notag]");
    Record.Album.assign("[notag]");
    Record.Year.assign("    ");
    Record.Comment.assign("[notag]");
    Record.Genre = 255;
}

bool TMPEGAudio::IsValid() const
{
    // A decodable header alone is not enough; the entry also needs a file date.
    return IsHeaderValid(Record) && Record.FileDate != 0;
}

std::string TMPEGAudio::GetArtist() const
{
    // The tag's text wins, and the default is used only when the tag text is empty.
    if (!Record.Artist.empty()) return Record.Artist.str();
    if (!DefaultArtist.empty()) return DefaultArtist.str();
    return std::string();
}

std::string TMPEGAudio::GetTitle() const
{
    if (!Record.Title.empty()) return Record.Title.str();
    if (!DefaultTitle.empty()) return DefaultTitle.str();
    return std::string();
}

TDateTime TMPEGAudio::GetFileDateTime() const
{
    if (Record.FileDate == 0) return 0;
    return FileDateToDateTime(Record.FileDate).value_or(0);
}

} // namespace qnlv
