#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "audio/mpegaudio.h"
#include "util/textencoding.h"

namespace qnlv {

class TVolumeSnapshot;

// A disc the entries need that no mounted volume carries.
struct TAbsentDisc {
    std::string label; // in the catalogue's encoding, as stored
    int files = 0;
};

struct TPresentPlaylist {
    int written = 0;
    // By label, in byte order, so the user reads them as the discs are shelved.
    std::vector<TAbsentDisc> absentDiscs;
    int absentFiles = 0;
    // Files whose disc is mounted (or that name none) but which are not there.
    int notFound = 0;
    // The first of them as the catalogue stores it, with its disc's label:
    // where it was looked for may be a mount point that only shares the label.
    std::string firstNotFound;
    std::string firstNotFoundLabel;
    // Entries whose stored path can name no file (LocateFile says Invalid).
    int invalid = 0;
    std::string firstInvalid; // in the catalogue's encoding, as stored
    std::string_view firstInvalidProblem;
    bool cancelled = false;
    // False when the playlist could not be written; errorText says why.
    bool ok = true;
    std::string errorText;
    // What the labels and paths above are in.
    TTextEncoding encoding;
};

struct TPresentPlaylistOptions {
    // Adds the entries at the end of an existing playlist, whose header
    // stays the only one; otherwise the playlist is replaced.
    bool append = false;
    // Files in this folder or below are written relative to it; when empty,
    // every path is written whole.
    std::filesystem::path relativeTo;
    // Off for a playlist the program keeps for itself: a link in its place
    // is refused, never followed.
    bool followLinks = true;
    // The catalogue's encoding: what its stored paths, labels and texts are in.
    TTextEncoding encoding;
};

// Writes an extended M3U playlist in UTF-8 of the entries' files that are
// present on this system: "#EXTM3U", then per file "#EXTINF:" with its
// duration and "Artist - Title", and its path as this system names it, so a
// player here can open every entry. A path that is not UTF-8, or that holds a
// line break, is written as a file URL with its bytes escaped. Entries whose
// file is not there, or whose stored path can name none, are left out and
// counted: by disc when no mounted volume carries their label. The file is replaced (or appended
// to) only when at least one entry was written and the run was not cancelled; an older playlist is
// never left half rewritten.
//
// Runs on any one thread: it reads only the entries' stored paths, labels
// and drive types, which nothing changes while a command runs, and the
// volumes the command looked at beforehand. cancel is read before every
// entry; done counts the entries looked at.
TPresentPlaylist WritePresentPlaylist(std::span<const TMPEGAudio* const> entries,
                                      const std::filesystem::path& playlist,
                                      const std::filesystem::path& catalogueFolder,
                                      TVolumeSnapshot& volumes, const std::atomic<bool>& cancel,
                                      std::atomic<int>& done,
                                      const TPresentPlaylistOptions& options = {});

// What to tell the user about the entries a playlist left out, in UTF-8: one
// sentence naming the discs that are not mounted (a long shelf of them in
// part, the count still saying all), one for the files not found where their
// disc is, one for the stored paths that name no file. Empty when nothing
// was left out.
std::vector<std::string> LeftOutTexts(const TPresentPlaylist& found);

} // namespace qnlv
