#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// The root of the last drive in the list whose type is in driveTypes and whose
// label equals label exactly (letter case counts), or an empty path. label is
// in Windows-1252, as catalogues store it. Labels are read only for drives of
// a wanted type.
std::filesystem::path FindDriveByLabel(std::string_view label, std::uint8_t driveTypes);

// The mounted volumes as they were at one moment. A command that looks for
// the files of many entries takes one and asks it for every entry: asking the
// system costs a read of the whole mount table and a label probe per volume,
// which a million entries cannot afford. A command takes a new one when the
// user says a disc was just inserted. Labels are read when first needed, and
// only for drives of a wanted type. One thread at a time.
class TVolumeSnapshot {
public:
    // The installed provider's view, taken now.
    TVolumeSnapshot();
    void Refresh();
    // Reads the labels of every volume of these types now, so that work
    // handed to another thread afterwards needs nothing more from the provider.
    void ReadLabels(std::uint8_t driveTypes);
    // As the free function below, answered from this view.
    std::filesystem::path FindDriveByLabel(std::string_view label, std::uint8_t driveTypes);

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
};

class TMPEGAudio;

enum class TFileState {
    Present,    // a file (anything but a folder) is there
    Missing,    // its disc is mounted, or it names none, but the file is not there
    DiscAbsent, // no mounted volume carries its label
};

struct TLocatedFile {
    std::filesystem::path path;
    TFileState state;
};

// GetRealFileName with the answer to whether the file is there, found out on
// the way: a file on a disc that is not mounted costs no look at the file
// system at all, which is what makes a million such entries quick.
TLocatedFile LocateFile(const TMPEGAudio& item, const std::filesystem::path& catalogueFolder,
                        TVolumeSnapshot& volumes);

// path with each missing component replaced by the entry of its folder whose
// name differs only in the letter case of A..Z, or empty when no file is
// found that way. Discs mounted on Linux often show names in other case than
// the catalogue stored.
std::filesystem::path findIgnoringCase(const std::filesystem::path& path);

} // namespace qnlv
