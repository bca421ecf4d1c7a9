#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qnlv {

class TByteSource;

// What a file given to the viewer is.
enum : int {
    fkUnreadable = -1, // missing, or it could not be opened or read
    fkOther = 0,
    fkPlaylist = 1,  // none of the kinds below, and the name ends in ".M3U"
    fkDatafile = 2,  // starts with the catalogue signature in any letter case
    fkMpegAudio = 3, // a valid frame header and another one frame length later
};

// scanLimit 0 or less scans the whole file for frames; a positive value stops
// the scan once the read position passes that many bytes.
int DetectFileKind(const std::filesystem::path& fileName, std::int32_t scanLimit);
// The same over any byte source; name is what the extension test looks at.
// For kind 3, frameOffset (when given) receives where the confirmed frame starts.
int DetectFileKind(TByteSource& source, std::string_view name, std::int32_t scanLimit,
                   std::uint64_t* frameOffset = nullptr);
// The first frame confirmed by the same scan when it starts at from instead
// of the file's first byte and looks for the next header where the frame
// really ends (which differs from the kind test for Layer III of MPEG-2 and
// 2.5); nullopt when none is, or a read fails.
std::optional<std::uint64_t> FindConfirmedFrame(TByteSource& source, std::uint64_t from);

// "unreadable", "other", "playlist", "datafile", "mpeg"; "unknown" otherwise.
const char* fileKindName(int kind);

} // namespace qnlv
