/*
 * A byte-at-a-time model of how a file's kind is decided, kept for comparison with the real scan.
 * It tries three tests in order, and each later test runs only while kind is still 0. First comes
 * a length-prefixed "MP3DATA" signature (kind 2). Next come two frame headers one frame apart
 * (kind 3, or -1 when the second word would run past the end). Last comes a .M3U extension (kind
 * 1).
 */
#pragma once

// The file-kind rules transcribed step by step, one byte per step and no
// shortcuts: slow and plain, so that the real scan can be checked against it.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "audio/mpegaudio.h"

namespace qnlv::test {

struct TReferenceKind {
    int kind = 0;
    int pendingCalls = 0; // how often the scan lets messages through
};

inline TReferenceKind referenceFileKind(std::span<const std::uint8_t> data, std::string_view name,
                                        std::int32_t scanLimit)
{
    TReferenceKind result;
    const auto size = static_cast<std::int64_t>(data.size());
    std::int64_t pos = 0;
    // Reads one big-endian word and moves pos past it. It fails and leaves pos alone when fewer
    // than four bytes remain.
    auto read4 = [&](std::uint32_t& w) {
        if (pos < 0 || pos + 4 > size) return false;
        w = 0;
        for (int i = 0; i < 4; ++i) w = w << 8 | data[static_cast<std::size_t>(pos++)];
        return true;
    };
    auto beyondLimit = [&] { return scanLimit > 0 && pos > scanLimit; };

    if (size > 11) {
        // The first byte is a length capped at 7, and the bytes after it are upper-cased. So
        // "\x07mp3data" matches, while a length byte below 7 never can.
        const std::size_t n = std::min<std::size_t>(data[0], 7);
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            char c = static_cast<char>(data[1 + i]);
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            text += c;
        }
        if (text == "MP3DATA") result.kind = 2;
    }

    if (result.kind == 0 && size >= 5) {
        TMPEGAudioRecord scratch{};
        const auto length = static_cast<std::int32_t>(
            std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max()));
        std::uint32_t w = 0;
        read4(w);
        scratch.FileLength = length;
        for (;;) {
            bool candidate = false;
            for (;;) {
                if (DecodeHeader(w, scratch)) {
                    candidate = true;
                    break;
                }
                // The window slides one byte per step. Each position that lands on a multiple of
                // 300 adds one to pendingCalls.
                if (pos >= size || beyondLimit()) break;
                w = w << 8 | data[static_cast<std::size_t>(pos++)];
                if (pos % 300 == 0) ++result.pendingCalls;
            }
            if (!candidate) break;
            const std::int64_t start = pos - 4;
            // The frame must fit. With size 1000, start 900, FrameLength 104 and no error
            // protection, the sum is -4, so the search ends with kind 0.
            if (size - start - scratch.FrameLength + 2 * scratch.ErrorProtection <= 0) break;
            pos = start + scratch.FrameLength;
            if (!read4(w)) {
                result.kind = -1;
                return result;
            }
            if (DecodeHeader(w, scratch)) {
                result.kind = 3;
                break;
            }
            // A header without a second one one frame later was a false hit, so the search resumes
            // one byte past where it began, with a fresh word.
            pos = start + 1;
            if (pos >= size || beyondLimit()) break;
            read4(w);
            scratch.FileLength = length;
        }
    }

    if (result.kind == 0) {
        // Only the part after the last slash or backslash counts, so a dot in a folder name is
        // ignored.
        const auto slash = name.find_last_of("\\/");
        const std::string_view file =
            slash == std::string_view::npos ? name : name.substr(slash + 1);
        const auto dot = file.rfind('.');
        if (dot != std::string_view::npos) {
            std::string ext(file.substr(dot));
            for (char& c : ext)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (ext == ".M3U") result.kind = 1;
        }
    }
    return result;
}

} // namespace qnlv::test
