#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "audio/mpegaudio.h"

namespace qnlv {
class TVolumeSnapshot;
}

namespace qnlv::find {

// Which entries are here, worked out once per look at the volumes, so that
// is:here costs a byte per entry and never a look at the file system per
// entry and query.
struct TPresence {
    // One per entry, in the order given: 1 when the entry is here.
    std::vector<std::uint8_t> here;
    // The labels, as stored (in the catalogue's encoding), of the discs the entries name
    // that are in a drive, in byte order, each once.
    std::vector<std::string> labels;
    bool operator==(const TPresence&) const = default;
};

// An entry is here when its disc is in a drive: a mounted volume of one of
// the entry's drive types carries its label exactly as the record stores
// it, letter case and all, as the disc is looked for when its files are
// played or copied. An entry stored without a label names no disc: it is
// here when its file is there, found as playing would find it (relative
// paths from catalogueFolder). Looks at the file system only for those.
// Labels and paths are in encoding. Nothing when stop is requested.
std::optional<TPresence> findPresence(std::span<const TMPEGAudio* const> entries,
                                      const std::filesystem::path& catalogueFolder,
                                      TVolumeSnapshot& volumes, std::stop_token stop = {},
                                      TTextEncoding encoding = {});

} // namespace qnlv::find
