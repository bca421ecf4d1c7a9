/*
 * Checks that vbrDuration finds a Xing or VBRI header in a frame's first bytes and turns its frame
 * count into seconds. The frames are built by hand: the header big-endian at the start, the marker
 * at a chosen offset and big-endian words after it. The header is decoded into the record first,
 * because vbrDuration takes version, layer and sample rate from the record. The result is frames *
 * samplesPerFrame / sample rate, truncated and held to 65535; nullopt means there is no usable
 * count.
 */
#include <gtest/gtest.h>

#include "audio/vbrheader.h"
#include "support/testfiles.h"

using namespace qnlv;
using test::Bytes;

namespace {

// The first 64 bytes of a frame: the header, then a marker at an offset and
// the fields behind it.
Bytes frameWith(std::uint32_t header, std::size_t at, std::string_view marker,
                std::initializer_list<std::uint32_t> words, std::size_t size = 64)
{
    // The size defaults to 64. Both writers stop at the buffer's end, so a smaller size cuts a
    // marker or a word off partway.
    Bytes b(size, 0);
    // Most significant byte first.
    auto put32 = [&](std::size_t pos, std::uint32_t v) {
        for (int i = 0; i < 4 && pos + i < b.size(); ++i)
            b[pos + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put32(0, header);
    for (std::size_t i = 0; i < marker.size() && at + i < b.size(); ++i)
        b[at + i] = static_cast<std::uint8_t>(marker[i]);
    // The words follow the marker directly, four bytes each; for Xing the first is the flags word
    // and the second the frame count.
    std::size_t pos = at + marker.size();
    for (std::uint32_t w : words) {
        put32(pos, w);
        pos += 4;
    }
    return b;
}

// VBRI: version, delay and quality (two bytes each), then bytes and frames.
Bytes vbriFrame(std::uint32_t header, std::uint32_t frames)
{
    // The count sits 14 bytes past the marker's start: 4 marker bytes, three 2-byte fields, then
    // the 4-byte byte count. Offset 36 is the same as for the stereo MPEG-1 Xing case.
    Bytes b = frameWith(header, 36, "VBRI", {});
    for (int i = 0; i < 4; ++i) b[36 + 14 + i] = static_cast<std::uint8_t>(frames >> (24 - 8 * i));
    return b;
}

} // namespace

TEST(VbrHeader, DurationFromTheFrameCount)
{
    constexpr std::uint32_t kMpeg1Joint = 0xFFFB9064;  // 44100 Hz, joint stereo
    constexpr std::uint32_t kMpeg1Mono = 0xFFFB90C4;   // 44100 Hz, single channel
    constexpr std::uint32_t kMpeg1Crc = 0xFFFA9064;    // protected: a CRC word follows
    constexpr std::uint32_t kMpeg2Mono = 0xFFF390C4;   // 22050 Hz, 576 samples a frame
    constexpr std::uint32_t kMpeg1Layer2 = 0xFFFD9064; // Layer II, 44100 Hz
    struct Case {
        const char* what;
        Bytes frame;
        std::optional<std::uint16_t> seconds;
    };
    const Case cases[] = {
        {"Xing behind stereo side info", frameWith(kMpeg1Joint, 36, "Xing", {0x0F, 1000}), 26},
        {"Xing behind mono side info", frameWith(kMpeg1Mono, 21, "Xing", {0x01, 1000}), 26},
        {"MPEG-2 mono", frameWith(kMpeg2Mono, 13, "Xing", {0x01, 100}), 2},
        {"Xing after a CRC word", frameWith(kMpeg1Crc, 38, "Xing", {0x01, 1000}), 26},
        {"Info marks a constant bit rate", frameWith(kMpeg1Joint, 36, "Info", {0x0F, 1000}),
         std::nullopt},
        {"no frame count", frameWith(kMpeg1Joint, 36, "Xing", {0x0E, 1000}), std::nullopt},
        {"zero frames", frameWith(kMpeg1Joint, 36, "Xing", {0x01, 0}), std::nullopt},
        {"Xing at the wrong place", frameWith(kMpeg1Joint, 21, "Xing", {0x01, 1000}), std::nullopt},
        {"Xing only in Layer III", frameWith(kMpeg1Layer2, 36, "Xing", {0x01, 1000}), std::nullopt},
        {"VBRI", vbriFrame(kMpeg1Joint, 2000), 52},
        {"count cut off by the frame's end", frameWith(kMpeg1Joint, 36, "Xing", {0x01, 1000}, 42),
         std::nullopt},
        {"held to 65535 seconds", frameWith(kMpeg1Joint, 36, "Xing", {0x01, 0xFFFFFFFF}), 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMPEGAudioRecord rec{};
        // FileLength is set so that the header check passes. The header is read back from the
        // frame's own first bytes, so the record matches the bytes given to vbrDuration.
        rec.FileLength = 1000000;
        const std::uint32_t header = std::uint32_t{c.frame[0]} << 24 |
                                     std::uint32_t{c.frame[1]} << 16 |
                                     std::uint32_t{c.frame[2]} << 8 | c.frame[3];
        ASSERT_TRUE(DecodeHeader(header, rec));
        EXPECT_EQ(vbrDuration(c.frame, rec), c.seconds);
    }
}

TEST(VbrHeader, SamplesPerFrame)
{
    EXPECT_EQ(samplesPerFrame(1, 1), 384u);
    EXPECT_EQ(samplesPerFrame(2, 2), 1152u);
    EXPECT_EQ(samplesPerFrame(1, 3), 1152u);
    EXPECT_EQ(samplesPerFrame(3, 3), 576u);
    EXPECT_EQ(samplesPerFrame(0, 3), 0u);
    EXPECT_EQ(samplesPerFrame(1, 0), 0u);
}
