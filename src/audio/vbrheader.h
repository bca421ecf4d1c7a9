#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "audio/mpegaudio.h"

namespace qnlv {

// Samples one frame carries: 384 for Layer I, 1152 for Layer II and MPEG-1
// Layer III, 576 for Layer III of MPEG-2 and 2.5; 0 for unknown codes.
std::uint32_t samplesPerFrame(std::uint8_t version, std::uint8_t layer);

// The header an encoder leaves in the first frame of a stream to say how many
// frames follow. "Xing" and "VBRI" mark a variable bit rate; "Info" is the
// same layout written for a constant one.
struct TVbrHeader {
    enum class TKind { Xing, Info, VBRI };
    TKind Kind;
    std::optional<std::uint32_t> Frames; // absent when the header omits the count
};

// frame starts at the first frame's header; rec holds that header decoded.
std::optional<TVbrHeader> findVbrHeader(std::span<const std::uint8_t> frame,
                                        const TMPEGAudioRecord& rec);

// Playing time in whole seconds (rounded down, at most 65535) from the frame
// count of a variable-bit-rate header; nullopt when the frame has no such
// header, its count is missing or zero, or the stream is not one of VBR.
std::optional<std::uint16_t> vbrDuration(std::span<const std::uint8_t> frame,
                                         const TMPEGAudioRecord& rec);

} // namespace qnlv
