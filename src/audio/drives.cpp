#include "drives.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "audio/mpegaudio.h"
#include "util/storedpath.h"
#include "util/stringb.h"
#include "util/textcodec.h"

namespace qnlv {
namespace fs = std::filesystem;

namespace {

std::shared_ptr<TDriveProvider>& installedProvider()
{
    static std::shared_ptr<TDriveProvider> provider;
    return provider;
}

// "Exists" as catalogues mean it: anything but a folder.
bool isFile(const fs::path& p)
{
    std::error_code ec;
    const auto st = fs::status(p, ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool isFolder(const fs::path& p)
{
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool isDriveQualified(std::string_view stored)
{
    return stored.size() >= 2 && stored[1] == ':' && asciiUpper(stored[0]) >= 'A' &&
           asciiUpper(stored[0]) <= 'Z';
}

fs::path nativeFromStored(std::string_view stored)
{
    std::string slashes(stored);
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    return fromStoredPath(slashes);
}

// The part of a path that goes below a volume's root: no root of its own,
// and ".." never climbs above the root, as on the drive it came from.
fs::path belowRoot(const fs::path& rest)
{
    fs::path out;
    for (const auto& part : rest.relative_path().lexically_normal()) {
        if (part.empty() || part == "." || (part == ".." && out.empty())) continue;
        out /= part;
    }
    return out;
}

} // namespace

std::shared_ptr<TDriveProvider> SetDriveProvider(std::shared_ptr<TDriveProvider> provider)
{
    std::swap(installedProvider(), provider);
    return provider;
}

std::vector<fs::path> GetDriveList()
{
    const auto& provider = installedProvider();
    return provider ? provider->DriveRoots() : std::vector<fs::path>();
}

int GetDriveType(const fs::path& root)
{
    const auto& provider = installedProvider();
    return provider ? provider->DriveType(root) : dtNoRootDir;
}

std::string GetVolumeLabel(const fs::path& root)
{
    const auto& provider = installedProvider();
    return provider ? provider->VolumeLabel(root) : std::string();
}

TVolumeSnapshot::TVolumeSnapshot()
{
    Refresh();
}

void TVolumeSnapshot::Refresh()
{
    m_provider = installedProvider();
    m_volumes.clear();
    m_found.clear();
    if (!m_provider) return;
    for (fs::path& root : m_provider->DriveRoots()) {
        const int type = m_provider->DriveType(root);
        m_volumes.push_back({std::move(root), type, false, {}});
    }
}

namespace {

bool isWantedType(int type, std::uint8_t driveTypes)
{
    return type >= dtRemovable && type - dtRemovable < 8 &&
           (driveTypes >> (type - dtRemovable) & 1) != 0;
}

} // namespace

void TVolumeSnapshot::ReadLabels(std::uint8_t driveTypes)
{
    for (TVolume& v : m_volumes) {
        if (v.labelRead || !isWantedType(v.type, driveTypes)) continue;
        v.label = m_provider->VolumeLabel(v.root);
        v.labelRead = true;
    }
}

fs::path TVolumeSnapshot::FindDriveByLabel(std::string_view label, std::uint8_t driveTypes)
{
    std::string key(1, static_cast<char>(driveTypes));
    key.append(label);
    if (const auto known = m_found.find(key); known != m_found.end()) return known->second;
    fs::path root;
    const std::string wanted = cp1252ToUtf8(label);
    for (auto it = m_volumes.rbegin(); it != m_volumes.rend(); ++it) {
        if (!isWantedType(it->type, driveTypes)) continue;
        if (!it->labelRead) {
            it->label = m_provider->VolumeLabel(it->root);
            it->labelRead = true;
        }
        if (it->label == wanted) {
            root = it->root;
            break;
        }
    }
    m_found.emplace(std::move(key), root);
    return root;
}

fs::path FindDriveByLabel(std::string_view label, std::uint8_t driveTypes)
{
    return TVolumeSnapshot().FindDriveByLabel(label, driveTypes);
}

fs::path findIgnoringCase(const fs::path& path)
{
    if (isFile(path)) return path;
    std::vector<fs::path> parts;
    for (const auto& part : path.relative_path())
        if (!part.empty()) parts.push_back(part);
    fs::path current = path.root_path();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        auto fits = [last](const fs::path& p) { return last ? isFile(p) : isFolder(p); };
        if (fits(current / parts[i])) {
            current /= parts[i];
            continue;
        }
        const std::string wanted = parts[i].string();
        std::vector<fs::path> matches;
        std::error_code ec;
        for (fs::directory_iterator it(current.empty() ? fs::path(".") : current, ec), end;
             !ec && it != end; it.increment(ec)) {
            const fs::path name = it->path().filename();
            if (asciiEqualNoCase(name.string(), wanted)) matches.push_back(name);
        }
        // Several names that differ only in case: take the same one every time.
        std::sort(matches.begin(), matches.end());
        const auto found = std::find_if(matches.begin(), matches.end(),
                                        [&](const fs::path& name) { return fits(current / name); });
        if (found == matches.end()) return {};
        current /= *found;
    }
    return parts.empty() ? fs::path() : current;
}

namespace {

TLocatedFile realFileName(const TMPEGAudio& item, const fs::path& catalogueFolder,
                          const std::function<TVolumeSnapshot&()>& volumes)
{
    const std::string_view stored = item.Record.FileName.view();
    fs::path full = nativeFromStored(stored);
    // No drive letters here: for "D:\..." only the volume label can lead to the file.
    const bool driveQualified = isDriveQualified(stored);
    if (!driveQualified) {
        if (full.is_relative()) {
            std::error_code ec;
            const fs::path base =
                catalogueFolder.empty() ? fs::current_path(ec) : fs::absolute(catalogueFolder, ec);
            full = base / full;
        }
        full = full.lexically_normal();
        if (fs::path found = findIgnoringCase(full); !found.empty())
            return {std::move(found), TFileState::Present};
    }
    const fs::path root =
        volumes().FindDriveByLabel(item.Record.VolumeLabel.view(), item.DriveTypes);
    if (root.empty()) return {std::move(full), TFileState::DiscAbsent};
    // What lies below the root on the entry's disc is only worked out once
    // that disc is mounted, which most entries of a big catalogue are not.
    fs::path onDrive = root / belowRoot(driveQualified ? nativeFromStored(stored.substr(2)) : full);
    if (fs::path found = findIgnoringCase(onDrive); !found.empty())
        return {std::move(found), TFileState::Present};
    return {std::move(onDrive), TFileState::Missing};
}

} // namespace

fs::path TMPEGAudio::GetRealFileName(const fs::path& catalogueFolder) const
{
    // One entry: the volumes are looked at only when the stored path fails.
    std::optional<TVolumeSnapshot> volumes;
    return realFileName(*this, catalogueFolder,
                        [&]() -> TVolumeSnapshot& {
                            if (!volumes) volumes.emplace();
                            return *volumes;
                        })
        .path;
}

fs::path TMPEGAudio::GetRealFileName(const fs::path& catalogueFolder,
                                     TVolumeSnapshot& volumes) const
{
    return LocateFile(*this, catalogueFolder, volumes).path;
}

TLocatedFile LocateFile(const TMPEGAudio& item, const fs::path& catalogueFolder,
                        TVolumeSnapshot& volumes)
{
    return realFileName(item, catalogueFolder, [&]() -> TVolumeSnapshot& { return volumes; });
}

} // namespace qnlv
