#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "util/textencoding.h"

namespace qnlv {

// Drive types as catalogues count them; bit k of an item's DriveTypes stands
// for type k + 2.
enum : int {
    dtUnknown = 0,
    dtNoRootDir = 1,
    dtRemovable = 2,
    dtFixed = 3,
    dtRemote = 4,
    dtCDROM = 5,
    dtRamDisk = 6,
};

// The mounted volumes as the host sees them. The core never asks the operating
// system about volumes itself: the host installs a provider (the platform
// layer's, or a fake in tests).
class TDriveProvider {
public:
    virtual ~TDriveProvider() = default;
    // Roots of the mounted volumes, in the order the platform reports them.
    virtual std::vector<std::filesystem::path> DriveRoots() = 0;
    // One of the drive types above; dtNoRootDir for a root that is not mounted.
    virtual int DriveType(const std::filesystem::path& root) = 0;
    // The label in UTF-8; empty when the volume has none or it cannot be read.
    virtual std::string VolumeLabel(const std::filesystem::path& root) = 0;
};

// Returns the provider it replaces. Without a provider there are no drives.
std::shared_ptr<TDriveProvider> SetDriveProvider(std::shared_ptr<TDriveProvider> provider);

std::vector<std::filesystem::path> GetDriveList();
// One drive's type and label (UTF-8) as the provider reports them;
// dtNoRootDir and no label without a provider.
int GetDriveType(const std::filesystem::path& root);
std::string GetVolumeLabel(const std::filesystem::path& root);

// One mounted volume as a look at the volumes found it.
struct TMountedVolume {
    std::filesystem::path root;
    int type;
    std::string label; // UTF-8; read for every volume of a type a catalogue can ask for
    bool operator==(const TMountedVolume&) const = default;
};

// Every volume the installed provider reports, in its order, with its type
// and label: one look, which a thread of its own can then work from without
// asking the provider anything more.
std::vector<TMountedVolume> MountedVolumes();

// The root of the last drive in the list whose type is in driveTypes and whose
// label equals label exactly (letter case counts), or an empty path. label is
// in Windows-1252, as catalogues store it. Labels are read only for drives of
// a wanted type.
std::filesystem::path FindDriveByLabel(std::string_view label, std::uint8_t driveTypes);

// What the folders looked at during one command hold, each read once: a
// catalogue names the files of one folder over and over, and a stored path
// in another letter case, or of a file that is gone, would otherwise cost a
// read of the whole folder per entry. What was read is what the command goes
// by: a file added since is found after Clear, as a disc inserted since is
// after a new look at the volumes. Memory stays bounded: past a number of
// names kept, the listings read so far are dropped and read again as needed.
// One thread at a time.
class TFolderListings {
public:
    // As findIgnoringCase: path, or the file that path names ignoring the
    // letter case of A..Z, or empty.
    std::filesystem::path Resolve(const std::filesystem::path& path);
    void Clear();

private:
    enum class TKind : std::uint8_t { Unknown, Folder, File, Other };
    struct TName {
        std::string name;
        TKind kind; // from the listing; links and unknowns are looked at when needed
    };
    struct TListing {
        bool readable = false;
        // By the name with A..Z made small; each list in byte order.
        std::unordered_map<std::string, std::vector<TName>> byFolded;
    };
    using TNative = std::filesystem::path::string_type;
    using TNativeView = std::basic_string_view<std::filesystem::path::value_type>;
    struct THash {
        using is_transparent = void;
        std::size_t operator()(TNativeView s) const { return std::hash<TNativeView>()(s); }
    };

    const TListing& listing(TNativeView folder);
    // The name in folder that equals name, or else the first in byte order
    // that differs from it only in letter case, whose entry is a folder
    // (wantFolder) or a file as IsRegularFile says; empty when none is.
    std::filesystem::path find(TNativeView folder, std::string_view name, bool wantFolder);
    bool underAbsentFolder(TNativeView path) const;

    // By the folder's native path, as read from the disc.
    std::unordered_map<TNative, TListing, THash, std::equal_to<>> m_listings;
    // Folders, as paths were given, that no folder on disc answers to in any case.
    std::unordered_set<TNative, THash, std::equal_to<>> m_absent;
    std::size_t m_names = 0;
};

// The mounted volumes as they were at one moment. A command that looks for
// the files of many entries takes one and asks it for every entry: asking the
// system costs a read of the whole mount table and a label probe per volume,
// which a million entries cannot afford. A command takes a new one when the
// user says a disc was just inserted. Labels are read when first needed, and
// only for drives of a wanted type. The folders read while looking for files
// are kept beside it and forgotten with it. One thread at a time.
class TVolumeSnapshot {
public:
    // The installed provider's view, taken now.
    TVolumeSnapshot();
    // A look taken before, labels and all; Refresh replaces it with the
    // installed provider's view.
    explicit TVolumeSnapshot(const std::vector<TMountedVolume>& volumes);
    // A new look at the volumes and the folders on them.
    void Refresh();
    // Reads the labels of every volume of these types now, so that work
    // handed to another thread afterwards needs nothing more from the provider.
    void ReadLabels(std::uint8_t driveTypes);
    // As the free function below, answered from this view.
    std::filesystem::path FindDriveByLabel(std::string_view label, std::uint8_t driveTypes);
    TFolderListings& Listings() { return m_listings; }

private:
    struct TVolume {
        std::filesystem::path root;
        int type;
        bool labelRead = false;
        std::string label; // UTF-8
    };
    std::shared_ptr<TDriveProvider> m_provider;
    std::vector<TVolume> m_volumes;
    // Answers so far, keyed by the drive types byte and the stored label.
    std::unordered_map<std::string, std::filesystem::path> m_found;
    TFolderListings m_listings;
};

class TMPEGAudio;

enum class TFileState {
    Present,    // a regular file is there
    Missing,    // its disc is mounted, or it names none, but the file is not there
    DiscAbsent, // no mounted volume carries its label
    Invalid,    // the stored path can name no file (see LocateFile); nothing was looked at
};

struct TLocatedFile {
    std::filesystem::path path; // empty when Invalid
    TFileState state;
    // When Invalid, why, as a clause after "its path": "holds a control character".
    std::string_view problem = {};
};

// GetRealFileName with the answer to whether the file is there, found out on
// the way: a file on a disc that is not mounted costs no look at the file
// system at all, which is what makes a million such entries quick. A stored
// path with a control character, or a relative one that leads out of the
// catalogue's folder, is Invalid. The stored path's bytes are read in the
// catalogue's encoding.
TLocatedFile LocateFile(const TMPEGAudio& item, const std::filesystem::path& catalogueFolder,
                        TVolumeSnapshot& volumes, TTextEncoding encoding = {});

// "holds a control character" when stored does, otherwise empty. Windows
// allows no control character in a path, and a NUL would end the path early
// where the system reads it, so such a path names some other file than the
// one shown.
std::string_view StoredPathProblem(std::string_view stored);

// A regular file (or a link to one) that the file system keeps: never a
// folder, FIFO or device, nor a file the kernel makes up as it is read
// (/proc, /sys), which claims to be regular and holds no audio.
bool IsRegularFile(const std::filesystem::path& path);

// path with each missing component replaced by the entry of its folder whose
// name differs only in the letter case of A..Z, or empty when no file is
// found that way. Discs mounted on Linux often show names in other case than
// the catalogue stored.
std::filesystem::path findIgnoringCase(const std::filesystem::path& path);
std::filesystem::path findIgnoringCase(const std::filesystem::path& path,
                                       TFolderListings& listings);

} // namespace qnlv
