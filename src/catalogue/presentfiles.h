#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "audio/mpegaudio.h"

namespace qnlv {

class TVolumeSnapshot;

// A disc the entries need that no mounted volume carries.
struct TAbsentDisc {
    std::string label; // Windows-1252, as stored
    int files = 0;
};

struct TPresentPlaylist {
    int written = 0;
    // By label, in byte order, so the user reads them as the discs are shelved.
    std::vector<TAbsentDisc> absentDiscs;
    int absentFiles = 0;
    // Files whose disc is mounted (or that name none) but which are not there.
    int notFound = 0;
    std::filesystem::path firstNotFound;
    bool cancelled = false;
    // False when the playlist could not be written; errorText says why.
    bool ok = true;
    std::string errorText;
};

// Writes a playlist of the entries' files that are present on this system,
// one path per line in the file system's own encoding, so that a player here
// can open every line. Entries whose file is not there are left out and
// counted: by disc when no mounted volume carries their label. The file is
// replaced only when at least one line was written and the run was not
// cancelled; an older playlist is never left half rewritten.
//
// Runs on any one thread: it reads only the entries' stored paths, labels
// and drive types, which nothing changes while a command runs, and the
// volumes the command looked at beforehand. cancel is read before every
// entry; done counts the entries looked at.
TPresentPlaylist WritePresentPlaylist(std::span<const TMPEGAudio* const> entries,
                                      const std::filesystem::path& playlist,
                                      const std::filesystem::path& catalogueFolder,
                                      TVolumeSnapshot& volumes, const std::atomic<bool>& cancel,
                                      std::atomic<int>& done);

} // namespace qnlv
