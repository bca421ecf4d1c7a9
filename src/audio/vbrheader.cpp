/*
 * Looks in an MPEG audio frame for a Xing, Info or VBRI header and turns its frame count into a
 * duration. findVbrHeader tries the Layer III position after the side information, then two bytes
 * later, then the fixed VBRI offset. vbrDuration multiplies the frame count by the samples per
 * frame and divides by the sample rate, using the Version, Layer, Mode and SampleRate fields that
 * DecodeHeader has filled in.
 */
#include "vbrheader.h"

#include <algorithm>
#include <string_view>

namespace qnlv {
namespace {

std::uint32_t bigEndian32(std::span<const std::uint8_t> b, std::size_t at)
{
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

bool markerAt(std::span<const std::uint8_t> b, std::size_t at, std::string_view marker)
{
    // When the marker would run past the frame, the result is false, so a short frame is never
    // read beyond its end.
    if (at + marker.size() > b.size()) return false;
    return std::equal(marker.begin(), marker.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char m, std::uint8_t c) { return static_cast<std::uint8_t>(m) == c; });
}

// Layer III side information, which the Xing header follows.
std::size_t sideInfoSize(const TMPEGAudioRecord& rec)
{
    // Mode 3 is single channel; MPEG 1 side information is 17 or 32 bytes, the other versions 9 or
    // 17.
    const bool mono = rec.Mode == 3;
    if (rec.Version == 1) return mono ? 17 : 32;
    return mono ? 9 : 17;
}

std::optional<TVbrHeader> xingAt(std::span<const std::uint8_t> frame, std::size_t at)
{
    TVbrHeader h;
    if (markerAt(frame, at, "Xing"))
        h.Kind = TVbrHeader::TKind::Xing;
    else if (markerAt(frame, at, "Info"))
        h.Kind = TVbrHeader::TKind::Info;
    else
        return std::nullopt;
    // A marker with no room for its flags still counts as a header, without a frame count.
    if (at + 8 > frame.size()) return h;
    const std::uint32_t flags = bigEndian32(frame, at + 4);
    // Flag bit 0 says that a frame count follows the flags.
    if ((flags & 1) && at + 12 <= frame.size()) h.Frames = bigEndian32(frame, at + 8);
    return h;
}

} // namespace

std::uint32_t samplesPerFrame(std::uint8_t version, std::uint8_t layer)
{
    if (version < 1 || version > 3) return 0;
    switch (layer) {
    case 1: return 384;
    case 2: return 1152;
    case 3: return version == 1 ? 1152 : 576;
    default: return 0;
    }
}

std::optional<TVbrHeader> findVbrHeader(std::span<const std::uint8_t> frame,
                                        const TMPEGAudioRecord& rec)
{
    constexpr std::size_t kHeader = 4;
    if (rec.Layer == 3) {
        const std::size_t at = kHeader + sideInfoSize(rec);
        if (auto h = xingAt(frame, at)) return h;
        // Encoders disagree on whether a CRC word moves the header back.
        if (rec.ErrorProtection == 0)
            if (auto h = xingAt(frame, at + 2)) return h;
    }
    // VBRI sits 32 bytes behind the frame header, whatever the layout.
    constexpr std::size_t kVbri = kHeader + 32;
    if (markerAt(frame, kVbri, "VBRI")) {
        TVbrHeader h{TVbrHeader::TKind::VBRI, std::nullopt};
        // The VBRI frame count is 14 bytes into that header.
        if (kVbri + 18 <= frame.size()) h.Frames = bigEndian32(frame, kVbri + 14);
        return h;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> vbrDuration(std::span<const std::uint8_t> frame,
                                         const TMPEGAudioRecord& rec)
{
    const auto h = findVbrHeader(frame, rec);
    // An Info header, a missing count or a zero count gives no duration.
    if (!h || h->Kind == TVbrHeader::TKind::Info || !h->Frames || *h->Frames == 0)
        return std::nullopt;
    const std::uint32_t spf = samplesPerFrame(rec.Version, rec.Layer);
    if (spf == 0 || rec.SampleRate <= 0) return std::nullopt;
    // Example: 10,000 frames of 1152 samples at 44100 Hz gives 11,520,000 / 44100 = 261 seconds;
    // the result is capped at 65535 so it fits the 16-bit Duration.
    const std::uint64_t seconds = std::uint64_t{*h->Frames} * spf / rec.SampleRate.get();
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(seconds, 65535));
}

} // namespace qnlv
