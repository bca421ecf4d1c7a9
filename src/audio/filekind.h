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

// How far the command line and the scan look for frames unless told
// otherwise. Real streams start within a few kilobytes, or right behind an
// ID3v2 tag, where the scan looks first; a file without frames in its first
// megabytes is no audio, and reading on through gigabytes would not change that.
constexpr std::int32_t kDefaultScanLimit = 4 << 20;

// What the frame scan found besides the kind.
struct TFileKindDetail {
    std::uint64_t FrameOffset = 0; // kind 3: where the confirmed frame starts
    // Kind -1 from a file that was opened and read, but that ended where a
    // frame header said more bytes follow: damaged or cut short rather than
    // unreadable.
    bool CutShort = false;
};

// scanLimit 0 or less scans the whole file for frames; a positive value stops
// the scan once the read position passes that many bytes.
int DetectFileKind(const std::filesystem::path& fileName, std::int32_t scanLimit,
                   TFileKindDetail* detail = nullptr);
// The same over any byte source; name is what the extension test looks at.
int DetectFileKind(TByteSource& source, std::string_view name, std::int32_t scanLimit,
                   TFileKindDetail* detail = nullptr);
// Kind 2 when the file starts with the catalogue signature, -1 when it cannot
// be read, 0 otherwise: all that opening a catalogue needs to know, without
// a frame scan through a file that is none.
int DetectDatafileKind(const std::filesystem::path& fileName);
// The first frame confirmed by the same scan when it starts at from instead
// of the file's first byte and looks for the next header where the frame
// really ends (which differs from the kind test for Layer III of MPEG-2 and
// 2.5); nullopt when none is, or a read fails. A positive scanBytes stops the
// scan once the read position passes from + scanBytes.
std::optional<std::uint64_t> FindConfirmedFrame(TByteSource& source, std::uint64_t from,
                                                std::uint64_t scanBytes = 0);

// "unreadable", "other", "playlist", "datafile", "mpeg"; "unknown" otherwise.
const char* fileKindName(int kind);

} // namespace qnlv
