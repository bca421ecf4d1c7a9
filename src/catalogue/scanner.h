#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/drives.h"
#include "audio/filekind.h"
#include "audio/id3tags.h"
#include "audio/mpegaudio.h"
#include "util/textencoding.h"

namespace qnlv {

// A mounted volume as the scan sees it; the host reads them once beforehand.
struct TScanVolume {
    std::filesystem::path Root;
    std::string Label; // UTF-8; empty when the volume has none
    int Type = dtFixed;
};

// The volumes of the installed drive provider, labels read once.
std::vector<TScanVolume> mountedVolumes();

struct TScanSettings {
    std::vector<TScanVolume> Volumes;
    // Replaces the label of every file's volume (UTF-8).
    std::optional<std::string> Label;
    // Drive letter that stands for a labelled volume's root in stored paths.
    char Drive = 'D';
    // Files inside this folder (the catalogue's own) are stored relative to
    // it, so the catalogue and its files can move together. Files are
    // compared with links resolved, so give the folder that way too: it is
    // resolved once by the caller, not again for every file.
    std::optional<std::filesystem::path> RelativeTo;
    // Without a reader, files whose only tag is ID3v2 keep the Reset texts.
    const TID3v2Reader* ID3v2 = nullptr;
    // How far to look for the first frame, from the start and again from the
    // end of an ID3v2 tag; 0 or less: through the whole file.
    std::int32_t ScanLimit = kDefaultScanLimit;
    // The encoding of the catalogue the entries go to.
    TTextEncoding Encoding;
    // ID3v1 names no encoding. In a code-page catalogue its texts are stored
    // as the tag holds them, as they were written in the code page of their
    // maker; in a UTF-8 one they are read in this code page, the user's.
    TTextEncoding TagEncoding;
    // Each file is also stored as a UTF-8 catalogue would hold it (Utf8 of
    // the result), for a new catalogue that turns to UTF-8 when its texts do
    // not fit Encoding.
    bool AlsoUtf8 = false;
};

struct TScanProblem {
    std::filesystem::path Path;
    std::string Reason;
};

// What a walk over files and folders found.
struct TWalk {
    std::vector<std::filesystem::path> Files; // absolute, in walk order, each once
    std::size_t Skipped = 0;                  // neither a regular file nor a folder
    std::vector<TScanProblem> Unreadable;     // paths that could not be listed
};

// Takes the paths in the order given; a folder is walked depth first with
// the entries of each folder in byte order of their names, so the same tree
// always gives the same order. Links to folders are not followed (no loops);
// links to files are taken.
TWalk walkPaths(const std::vector<std::filesystem::path>& paths);

// Where a scanned file will be looked for again, before any text is put into
// a catalogue's encoding: paths in the file system's bytes, the label in UTF-8.
struct TScanLocation {
    enum class TRoute {
        Absolute, // the absolute path
        Relative, // Path, relative to the catalogue's folder
        OnVolume, // Path, behind a drive letter, found again by Label
    };
    TRoute Route = TRoute::Absolute;
    std::string Path;
    std::string Absolute;
    std::string Label; // empty when there is none
};

// On a labelled volume of a type whose labels are searched (not a removable
// drive): the drive letter, ":" and the path inside the volume with ""
// separators, so that the label leads back to it wherever the volume is
// mounted. Elsewhere: the absolute path. A file inside RelativeTo is stored
// relative to that folder with "" separators, still with its label.
TScanLocation scanLocation(const std::filesystem::path& file, const TScanSettings& settings);

// FileName and VolumeLabel as a record in one encoding stores them.
struct TStoredLocation {
    std::string FileName;    // possibly longer than the field holds
    std::string VolumeLabel; // possibly longer than the field holds
    // The label cannot be stored as it is (too long, or characters lost), so
    // no drive will be found by it: the absolute path was stored instead.
    bool LabelUnusable = false;
    // Why the name cannot be stored in the encoding; empty when it can.
    std::string NameProblem;
};

TStoredLocation storeLocation(const TScanLocation& where, TTextEncoding encoding, TTextLoss& loss);
// Both steps, in the settings' encoding.
TStoredLocation storedLocation(const std::filesystem::path& file, const TScanSettings& settings,
                               TTextLoss& loss);

// Damaged: the file was read, but it ended before what its bytes promise (a
// frame header near the end, for one), so the kind test could not finish.
enum class TScanOutcome { Taken, Skipped, Unreadable, Damaged };

// One scanned file as a catalogue in one encoding stores it.
struct TStoredEntry {
    TMPEGAudioRecord Record{};
    TTextLoss Loss; // tags and labels that lost characters
    bool LabelUnusable = false;
    bool PathTooLong = false; // FileName was cut to the field's 255 bytes
    // Why the file's name cannot be stored; empty when it is. Such a file
    // is left out, since no entry would lead back to it.
    std::string NameProblem;
};

struct TScannedFile : TStoredEntry {
    TScanOutcome Outcome = TScanOutcome::Skipped;
    std::string Reason;     // why the file was unreadable or damaged
    std::uint64_t Size = 0; // bytes in the file
    // With AlsoUtf8, the same file in UTF-8.
    std::optional<TStoredEntry> Utf8;
};

// One file: taken when DetectFileKind calls it an MPEG audio stream.
TScannedFile scanFile(const std::filesystem::path& file, const TScanSettings& settings);

struct TScanProgress {
    std::size_t Done = 0;
    std::size_t Total = 0;
    std::uint64_t Bytes = 0; // bytes of the files done
};

// Scans files on up to jobs threads. deliver gets every file's result on the
// calling thread, in the order of files; progress is called there too, after
// each batch of results. A host with a pending-messages hook gets one thread,
// since the hook belongs to its user-interface thread.
void scanFiles(const std::vector<std::filesystem::path>& files, const TScanSettings& settings,
               unsigned jobs, const std::function<void(std::size_t, TScannedFile&)>& deliver,
               const std::function<void(const TScanProgress&)>& progress = {});

} // namespace qnlv
