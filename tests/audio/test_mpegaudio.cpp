/*
 * Exercises MPEG frame-header decoding and the catalogue item built on it. DecodeHeader fills a
 * TMPEGAudioRecord from a 32-bit header and the record's FileLength, derives the frame length and
 * a duration in seconds held to 65535, and leaves different fields behind for each kind of
 * rejected header. TMPEGAudio wraps one record with defaults, text fields of fixed capacity, a
 * packed file date and display texts. recordToBytes and recordFromBytes turn the record into a
 * little-endian block of kRecordSize bytes and back.
 */
#include <gtest/gtest.h>

#include "audio/genres.h"
#include "audio/mpegaudio.h"

using namespace qnlv;

namespace {
// Value-initialisation zeroes every field except FileLength, so each test can see exactly which
// fields DecodeHeader wrote.
TMPEGAudioRecord withLength(std::int32_t length)
{
    TMPEGAudioRecord r{};
    r.FileLength = length;
    return r;
}
} // namespace

// 128 kbit/s at 44100 Hz gives 144000 * 128 / 44100 = 417.96, truncated to a 417-byte frame, and
// 16000 bytes * 8 / 128000 bit/s gives 1 second.
TEST(DecodeHeader, Mpeg1Layer3Frame)
{
    auto r = withLength(16000);
    ASSERT_TRUE(DecodeHeader(0xFFFB9064, r));
    EXPECT_EQ(r.Version, 1);
    EXPECT_EQ(r.Layer, 3);
    EXPECT_EQ(r.BitRate, 128);
    EXPECT_EQ(r.SampleRate, 44100);
    EXPECT_EQ(r.Mode, 1);
    EXPECT_EQ(r.Padding, 0);
    EXPECT_EQ(r.ErrorProtection, 1);
    EXPECT_EQ(r.Copyright, 0);
    EXPECT_EQ(r.Original, 1);
    EXPECT_EQ(r.FrameLength, 417);
    EXPECT_EQ(r.Duration, 1);
}

// A bad version clears everything, while later failures keep whatever other fields could still be
// decoded: with layer bits 00 the version and sample rate stay, and with sampling index 3 the bit
// rate stays.
TEST(DecodeHeader, TableOfHeaders)
{
    struct Case {
        std::uint32_t header;
        std::int32_t length;
        bool valid;
        int version, layer, sampleRate, bitRate, frameLength, duration;
    } cases[] = {
        // MPEG-2 Layer III 64 kbit/s 22050 Hz: the 144000 constant holds for every version.
        {0xFFF38000, 8000, true, 2, 3, 22050, 64, 417, 1},
        // MPEG-2.5 Layer III 8 kbit/s 8000 Hz, padded.
        {0xFFE31200 | 0x0800, 4000, true, 3, 3, 8000, 8, 145, 4},
        // MPEG-1 Layer I 384 kbit/s 48000 Hz.
        {0xFFFFC400, 48000, true, 1, 1, 48000, 384, 96, 1},
        // MPEG-1 Layer I padded: four bytes of padding.
        {0xFFFFC600, 48000, true, 1, 1, 48000, 384, 100, 1},
        // Reserved version bits 01: nothing decoded, Duration kept.
        {0xFFEB9064, 16000, false, 0, 0, 0, 0, 0, 77},
        // Layer bits 00.
        {0xFFF99064, 16000, false, 1, 0, 44100, 0, 0, 0},
        // Bit-rate index 15 and 0.
        {0xFFFBF064, 16000, false, 1, 3, 44100, 0, 0, 0},
        {0xFFFB0064, 16000, false, 1, 3, 44100, 0, 0, 0},
        // Bit-rate 0 with padding: the frame length is the padding alone.
        {0xFFFB0264, 16000, false, 1, 3, 44100, 0, 1, 0},
        // Sampling-rate index 3.
        {0xFFFB9C64, 16000, false, 1, 3, 0, 128, 0, 1},
        // File length 5 is too short, 6 is enough.
        {0xFFFB9064, 5, false, 1, 3, 44100, 128, 417, 0},
        {0xFFFB9064, 6, true, 1, 3, 44100, 128, 417, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.header);
        auto r = withLength(c.length);
        // The sentinel 77 shows which failures leave Duration untouched: only the reserved-version
        // row keeps it, and every other row overwrites it with 0 or a computed value.
        r.Duration = 77;
        EXPECT_EQ(DecodeHeader(c.header, r), c.valid);
        EXPECT_EQ(r.Version, c.version);
        EXPECT_EQ(r.Layer, c.layer);
        EXPECT_EQ(r.SampleRate, c.sampleRate);
        EXPECT_EQ(r.BitRate, c.bitRate);
        EXPECT_EQ(r.FrameLength, c.frameLength);
        EXPECT_EQ(r.Duration, c.duration);
    }
}

// A good decode is done first so that the fields are non-zero; the failed decode then has to clear
// them, while Duration keeps the 99 written between the two calls.
TEST(DecodeHeader, NoSyncClearsFieldsAndKeepsDuration)
{
    auto r = withLength(16000);
    ASSERT_TRUE(DecodeHeader(0xFFFB9064, r));
    r.Duration = 99;
    EXPECT_FALSE(DecodeHeader(0xFFDB9064, r));
    EXPECT_EQ(r.Version, 0);
    EXPECT_EQ(r.Layer, 0);
    EXPECT_EQ(r.BitRate, 0);
    EXPECT_EQ(r.SampleRate, 0);
    EXPECT_EQ(r.Mode, 0);
    EXPECT_EQ(r.Original, 0);
    EXPECT_EQ(r.ErrorProtection, 0);
    EXPECT_EQ(r.FrameLength, 0);
    EXPECT_EQ(r.Duration, 99);
}

// 2,000,000,000 bytes * 8 / 8000 bit/s is 2,000,000 seconds, held to 65535. 300,000,000 * 8 =
// 2.4e9 no longer fits 32 bits, yet 2.4e9 / 320000 must come out as exactly 7500, so the product
// cannot be formed in 32 bits.
TEST(DecodeHeader, LongFilesDoNotOverflow)
{
    // 2 GB at 8 kbit/s is far beyond 65535 seconds; 300 MB at 320 kbit/s is not
    // but its length times 8 already exceeds 32 bits.
    auto r = withLength(2'000'000'000);
    ASSERT_TRUE(DecodeHeader(0xFFF31000, r)); // MPEG-2 Layer III 8 kbit/s
    EXPECT_EQ(r.Duration, 65535);
    r = withLength(300'000'000);
    ASSERT_TRUE(DecodeHeader(0xFFFBE000, r)); // MPEG-1 Layer III 320 kbit/s
    EXPECT_EQ(r.Duration, 7500);
}

TEST(CalcFrameLength, Rule)
{
    EXPECT_EQ(CalcFrameLength(3, 44100, 128, 0), 417);
    EXPECT_EQ(CalcFrameLength(3, 44100, 128, 1), 418);
    EXPECT_EQ(CalcFrameLength(1, 48000, 384, 0), 96);
    EXPECT_EQ(CalcFrameLength(1, 48000, 384, 1), 100);
    EXPECT_EQ(CalcFrameLength(0, 44100, 128, 1), 418);
    EXPECT_EQ(CalcFrameLength(3, 0, 128, 0), 0);
    EXPECT_EQ(CalcFrameLength(3, -1, 128, 0), 0);
}

// A new item is zeroed apart from DriveTypes. Reset fills placeholder texts, a blank
// four-character year, genre 255 and an all-zero file name, and GetArtist then returns the
// placeholder.
TEST(TMPEGAudio, CreateResetAndValidity)
{
    TMPEGAudio item;
    EXPECT_EQ(item.Record.TagMarker.Length, 0);
    EXPECT_EQ(item.Record.Genre, 0);
    EXPECT_EQ(item.DriveTypes, 30);

    item.Reset();
    EXPECT_EQ(item.Record.TagMarker.view(), "BAD");
    EXPECT_EQ(item.Record.Title.view(), "[notag]");
    EXPECT_EQ(item.Record.Year.view(), "    ");
    EXPECT_EQ(item.Record.Genre, 255);
    for (char c : item.Record.FileName.Chars) EXPECT_EQ(c, 0);
    EXPECT_EQ(item.GetArtist(), "[notag]");

    item.Record.FileLength = 16000;
    ASSERT_TRUE(item.DecodeHeader(0xFFFB9064));
    // IsValid needs a file date as well as a decoded header.
    EXPECT_FALSE(item.IsValid()); // no file date
    // The upper 16 bits pack the years after 1980 from bit 9, the month from bit 5 and the day in
    // the low five bits; the test comment on 0x00210000 confirms that year field 0 is 1980.
    item.Record.FileDate = (21u << 9 | 5 << 5 | 17) << 16;
    EXPECT_TRUE(item.IsValid());
}

// When the record's artist is empty, GetArtist returns DefaultArtist. The title has no default, so
// an empty title reads as empty.
TEST(TMPEGAudio, ArtistAndTitleFallBackToDefaults)
{
    TMPEGAudio item;
    item.DefaultArtist.assign("Unknown Artist");
    EXPECT_EQ(item.GetArtist(), "Unknown Artist");
    EXPECT_EQ(item.GetTitle(), "");
    item.Record.Artist.assign("Someone");
    EXPECT_EQ(item.GetArtist(), "Someone");
}

// Each text field carries its own length byte. A length beyond the capacity is clipped to the
// capacity, so Title yields its 30 characters without the neighbouring Artist text, and Year
// yields 4.
TEST(TMPEGAudio, DamagedLengthByteStaysInsideTheField)
{
    TMPEGAudio item;
    item.Record.Title.Length = 200; // capacity is 30
    std::memset(item.Record.Title.Chars, 'x', 30);
    item.Record.Artist.assign("NEXT");
    EXPECT_EQ(item.GetTitle(), std::string(30, 'x'));
    item.Record.Year.Length = 255;
    EXPECT_EQ(item.Record.Year.view().size(), 4u);
}

// A zero date and an impossible month both give 0.0. Month 1, day 1, year field 0 gives the day
// count 29221.
TEST(TMPEGAudio, FileDateTime)
{
    TMPEGAudio item;
    EXPECT_EQ(item.GetFileDateTime(), 0.0);
    item.Record.FileDate = 0x00210000; // 1 January 1980, midnight
    EXPECT_DOUBLE_EQ(item.GetFileDateTime(), 29221.0);
    item.Record.FileDate = (1u << 9 | 13 << 5 | 1) << 16; // month 13
    EXPECT_EQ(item.GetFileDateTime(), 0.0);
}

// Codes 80 and 255 read Unknown while 79 is named, so the table ends at 79. Layer 7 and mode 9
// also read Unknown, and versionText(3) shows MPEG-2.5 as "2.5".
TEST(DisplayTexts, CodesAndFlags)
{
    TMPEGAudio item;
    const std::pair<int, const char*> genres[] = {{0, "Blues"},        {12, "Other"},
                                                  {67, "Psychadelic"}, {79, "Hard Rock"},
                                                  {80, "Unknown"},     {255, "Unknown"}};
    for (auto [code, text] : genres) {
        item.Record.Genre = static_cast<std::uint8_t>(code);
        EXPECT_EQ(item.GetGenreText(), text) << code;
    }
    item.Record.Layer = 3;
    item.Record.Mode = 1;
    EXPECT_EQ(item.GetLayerText(), "III");
    EXPECT_EQ(item.GetModeText(), "Joint-Stereo");
    item.Record.Layer = 7;
    item.Record.Mode = 9;
    EXPECT_EQ(item.GetLayerText(), "Unknown");
    EXPECT_EQ(item.GetModeText(), "Unknown");
    EXPECT_EQ(versionText(3), "2.5");
    EXPECT_EQ(versionText(4), "Unknown");

    // The flag texts return the caller's words for set and clear and test for non-zero, not for 1;
    // Original was left at 0, so it gives the clear word.
    item.Record.ErrorProtection = 1;
    item.Record.Copyright = 2; // any non-zero value counts as set
    EXPECT_EQ(item.GetErrorProtectionText("Yes", "No"), "Yes");
    EXPECT_EQ(item.GetCopyrightText("*", " "), "*");
    EXPECT_EQ(item.GetOriginalText("Yes", "No"), "No");
}

// FileLength takes bytes 137 to 140 with the lowest byte first and Selection takes byte 445;
// recordFromBytes reads the same layout back.
TEST(Record, BytesAreLittleEndian)
{
    TMPEGAudioRecord r{};
    r.FileLength = 0x01020304;
    r.Selection = 1;
    std::uint8_t bytes[kRecordSize];
    recordToBytes(r, bytes);
    EXPECT_EQ(bytes[137], 0x04);
    EXPECT_EQ(bytes[140], 0x01);
    EXPECT_EQ(bytes[445], 1);
    TMPEGAudioRecord back{};
    recordFromBytes(back, bytes);
    EXPECT_EQ(back.FileLength, 0x01020304);
}
