#include "drives.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>

#ifdef __linux__
#include <sys/stat.h>
#include <sys/vfs.h>
#endif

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

#ifdef __linux__
// File systems whose files the kernel makes up when they are read.
bool isKernelFileSystem(const fs::path& p)
{
    struct statfs fsInfo {};
    if (::statfs(p.c_str(), &fsInfo) != 0) return false;
    switch (static_cast<unsigned long>(fsInfo.f_type)) {
    case 0x9fa0:     // proc
    case 0x62656572: // sysfs
    case 0x64626720: // debugfs
    case 0x74726163: // tracefs
    case 0x73636673: // securityfs
    case 0x27e0eb:   // cgroup
    case 0x63677270: // cgroup2
    case 0x62656570: // configfs
    case 0xde5e81e4: // efivarfs
    case 0xcafe4a11: // bpf
    case 0x6165676c: // pstore
        return true;
    default:
        return false;
    }
}
#endif

std::string narrow(std::basic_string_view<fs::path::value_type> native)
{
    if constexpr (std::is_same_v<fs::path::value_type, char>)
        return std::string(native);
    else
        return fs::path(native).string();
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

fs::path nativeFromStored(std::string_view stored, TTextEncoding encoding = {})
{
    std::string slashes(stored);
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    return fromStoredPath(slashes, encoding);
}

// Whether lexically_normal would leave the path as it is: no "." or ".."
// and no empty name between separators. Most stored paths are, and making
// a normal form costs more than the rest of looking for a missing file.
bool isLexicallyNormal(const fs::path& p)
{
    const auto& s = p.native();
    std::size_t start = s.empty() || s.front() != fs::path::preferred_separator ? 0 : 1;
    while (start < s.size()) {
        std::size_t end = s.find(fs::path::preferred_separator, start);
        if (end == fs::path::string_type::npos) end = s.size();
        const std::size_t length = end - start;
        if (length == 0 && end < s.size()) return false;
        if (s[start] == '.' && (length == 1 || (length == 2 && s[start + 1] == '.'))) return false;
        start = end + 1;
    }
    return true;
}

fs::path normal(fs::path p)
{
    return isLexicallyNormal(p) ? p : p.lexically_normal();
}

// The part of a path that goes below a volume's root: no root of its own,
// and ".." never climbs above the root, as on the drive it came from.
fs::path belowRoot(const fs::path& rest)
{
    fs::path below = rest.relative_path();
    if (isLexicallyNormal(below) &&
        (below.empty() || below.native().back() != fs::path::preferred_separator))
        return below;
    fs::path out;
    for (const auto& part : below.lexically_normal()) {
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

TVolumeSnapshot::TVolumeSnapshot(const std::vector<TMountedVolume>& volumes)
{
    for (const TMountedVolume& v : volumes) m_volumes.push_back({v.root, v.type, true, v.label});
}

void TVolumeSnapshot::Refresh()
{
    m_provider = installedProvider();
    m_volumes.clear();
    m_found.clear();
    m_listings.Clear();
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

std::vector<TMountedVolume> MountedVolumes()
{
    std::vector<TMountedVolume> volumes;
    const auto& provider = installedProvider();
    if (!provider) return volumes;
    for (fs::path& root : provider->DriveRoots()) {
        const int type = provider->DriveType(root);
        // No drive types byte holds the types below removable.
        std::string label = type >= dtRemovable ? provider->VolumeLabel(root) : std::string();
        volumes.push_back({std::move(root), type, std::move(label)});
    }
    return volumes;
}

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

bool IsRegularFile(const fs::path& path)
{
    // A NUL would end the name early where the system reads it.
    if (path.empty() || path.native().find(fs::path::value_type()) != fs::path::string_type::npos)
        return false;
#ifdef __linux__
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !isKernelFileSystem(path);
#else
    std::error_code ec;
    return fs::is_regular_file(path, ec);
#endif
}

void TFolderListings::Clear()
{
    m_listings.clear();
    m_absent.clear();
    m_names = 0;
}

const TFolderListings::TListing& TFolderListings::listing(TNativeView folder)
{
    if (const auto known = m_listings.find(folder); known != m_listings.end()) return known->second;
    // Enough for the folders of a big collection; past it the memory goes
    // back and folders are read again, which costs time, never correctness.
    constexpr std::size_t kNamesKept = std::size_t(1) << 20;
    if (m_names > kNamesKept) Clear();
    TListing read;
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    read.readable = !ec;
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // The type the listing itself gives; a link is followed only when it
        // is a candidate.
        std::error_code typeEc;
        const fs::file_type type = it->symlink_status(typeEc).type();
        const TKind kind = type == fs::file_type::directory           ? TKind::Folder
                           : type == fs::file_type::regular           ? TKind::File
                           : type == fs::file_type::symlink || typeEc ? TKind::Unknown
                                                                      : TKind::Other;
        std::string folded = name;
        for (char& c : folded) c = asciiLower(c);
        read.byFolded[std::move(folded)].push_back({std::move(name), kind});
        ++m_names;
    }
    for (auto& [folded, names] : read.byFolded)
        std::sort(names.begin(), names.end(),
                  [](const TName& a, const TName& b) { return a.name < b.name; });
    return m_listings.emplace(TNative(folder), std::move(read)).first->second;
}

fs::path TFolderListings::find(TNativeView folder, std::string_view name, bool wantFolder)
{
    const auto fits = [&](const fs::path& p) {
        return wantFolder ? isFolder(p) : IsRegularFile(p);
    };
    // Paths are made only for what is found: most names looked for are not there.
    const auto below = [folder](std::string_view n) { return fs::path(folder) / n; };
    const TListing& in = listing(folder);
    if (!in.readable) {
        // A folder that may be passed through but not read: only the name as given.
        fs::path p = below(name);
        return fits(p) ? p : fs::path();
    }
    std::string folded(name);
    for (char& c : folded) c = asciiLower(c);
    const auto found = in.byFolded.find(folded);
    if (found == in.byFolded.end()) return {};
    const auto fitsName = [&](const TName& n) {
        // What the listing says settles a folder; a file still needs the
        // look that tells a regular one from what the kernel makes up.
        if (wantFolder && n.kind != TKind::Unknown) return n.kind == TKind::Folder;
        if (!wantFolder && (n.kind == TKind::Folder || n.kind == TKind::Other)) return false;
        return fits(below(n.name));
    };
    const std::vector<TName>& names = found->second;
    for (const TName& n : names)
        if (n.name == name && fitsName(n)) return below(n.name);
    // Several names that differ only in case: take the same one every time.
    for (const TName& n : names)
        if (n.name != name && fitsName(n)) return below(n.name);
    return {};
}

bool TFolderListings::underAbsentFolder(TNativeView path) const
{
    if (m_absent.empty()) return false;
    constexpr auto kSeparator = fs::path::preferred_separator;
    for (std::size_t cut = path.find(kSeparator, 1); cut != TNativeView::npos;
         cut = path.find(kSeparator, cut + 1))
        if (m_absent.contains(path.substr(0, cut))) return true;
    return false;
}

fs::path TFolderListings::Resolve(const fs::path& path)
{
    const TNativeView whole = path.native();
    if (underAbsentFolder(whole)) return {};
    // A folder read already answers for every name in it, also for the many
    // that are not there; its key is its name on the disc, so the name
    // below it is all there is left to look for.
    const std::size_t cut = whole.rfind(fs::path::preferred_separator);
    const TNativeView parent =
        cut == TNativeView::npos ? TNativeView() : whole.substr(0, cut == 0 ? 1 : cut);
    if (m_listings.contains(parent)) {
        const std::string name = narrow(whole.substr(cut == TNativeView::npos ? 0 : cut + 1));
        return name.empty() ? fs::path() : find(parent, name, false);
    }
    // Most files are where the catalogue says; one look at the name is
    // cheaper than reading its folder.
    if (IsRegularFile(path)) return path;
    std::vector<std::string> parts;
    for (const auto& part : path.relative_path())
        if (!part.empty()) parts.push_back(part.string());
    if (parts.empty()) return {};
    fs::path current = path.root_path();
    fs::path given = current;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        given /= parts[i];
        fs::path next = find(current.native(), parts[i], !last);
        if (next.empty()) {
            if (!last) m_absent.insert(given.native());
            return {};
        }
        current = std::move(next);
    }
    return current;
}

fs::path findIgnoringCase(const fs::path& path, TFolderListings& listings)
{
    return listings.Resolve(path);
}

fs::path findIgnoringCase(const fs::path& path)
{
    TFolderListings listings;
    return findIgnoringCase(path, listings);
}

namespace {

TLocatedFile realFileName(const TMPEGAudio& item, const fs::path& catalogueFolder,
                          TFolderListings& listings,
                          const std::function<TVolumeSnapshot&()>& volumes,
                          TTextEncoding encoding = {})
{
    const std::string_view stored = item.Record.FileName.view();
    if (const std::string_view problem = StoredPathProblem(stored); !problem.empty())
        return {{}, TFileState::Invalid, problem};
    fs::path full = nativeFromStored(stored, encoding);
    // No drive letters here: for "D:\..." only the volume label can lead to the file.
    const bool driveQualified = isDriveQualified(stored);
    if (!driveQualified) {
        if (full.is_relative()) {
            std::error_code ec;
            fs::path base =
                (catalogueFolder.empty() ? fs::current_path(ec) : fs::absolute(catalogueFolder, ec))
                    .lexically_normal();
            if (!base.has_filename()) base = base.parent_path();
            full = (base / full).lexically_normal();
            // A catalogue lists files of its own folder and below; a path
            // that climbs out of it reaches whatever the sender chose.
            const fs::path inside = full.lexically_relative(base);
            if (inside.empty() || *inside.begin() == "..")
                return {{}, TFileState::Invalid, "leads out of the catalogue's folder"};
        }
        full = normal(std::move(full));
        if (fs::path found = findIgnoringCase(full, listings); !found.empty())
            return {std::move(found), TFileState::Present};
    }
    const fs::path root =
        volumes().FindDriveByLabel(item.Record.VolumeLabel.view(), item.DriveTypes);
    if (root.empty()) return {std::move(full), TFileState::DiscAbsent};
    // What lies below the root on the entry's disc is only worked out once
    // that disc is mounted, which most entries of a big catalogue are not.
    fs::path onDrive =
        root / belowRoot(driveQualified ? nativeFromStored(stored.substr(2), encoding) : full);
    // A volume mounted at "/" leads to where the stored path has been looked for already.
    if (!driveQualified && onDrive.native() == full.native())
        return {std::move(onDrive), TFileState::Missing};
    if (fs::path found = findIgnoringCase(onDrive, listings); !found.empty())
        return {std::move(found), TFileState::Present};
    return {std::move(onDrive), TFileState::Missing};
}

} // namespace

std::string_view StoredPathProblem(std::string_view stored)
{
    for (const char c : stored)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "holds a control character";
    return {};
}

fs::path TMPEGAudio::GetRealFileName(const fs::path& catalogueFolder) const
{
    // One entry: the volumes are looked at only when the stored path fails.
    std::optional<TVolumeSnapshot> volumes;
    TFolderListings listings;
    return realFileName(*this, catalogueFolder, listings,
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
                        TVolumeSnapshot& volumes, TTextEncoding encoding)
{
    return realFileName(
        item, catalogueFolder, volumes.Listings(), [&]() -> TVolumeSnapshot& { return volumes; },
        encoding);
}

} // namespace qnlv
