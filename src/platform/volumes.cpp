/*
 * Lists mounted volumes through QStorageInfo and classifies them for the core's drive provider.
 * driveTypeOf sorts a file system by its type and device into CD, remote, RAM disk, removable or
 * fixed, or returns -1 for one that is no volume. removableFlag reads the kernel's removable flag
 * from sysfs, and probeLabel reads a label straight from the superblock with libblkid.
 * TVolumeProvider rebuilds its list on each DriveRoots call and answers DriveType and VolumeLabel
 * from that list, looking up a root directly when the list lacks it.
 */
#include "volumes.h"

#include <QFile>
#include <QStorageInfo>

#include <blkid.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace qnlv::platform {
namespace fs = std::filesystem;

namespace {

bool oneOf(std::string_view value, std::initializer_list<std::string_view> list)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool isPseudo(std::string_view fsType)
{
    // These are kernel and system file systems; driveTypeOf gives them -1, so DriveRoots never
    // lists them.
    return oneOf(fsType, {"proc",           "sysfs",     "cgroup",      "cgroup2",    "devpts",
                          "devtmpfs",       "overlay",   "securityfs",  "debugfs",    "tracefs",
                          "pstore",         "bpf",       "mqueue",      "hugetlbfs",  "fusectl",
                          "configfs",       "autofs",    "binfmt_misc", "efivarfs",   "nsfs",
                          "rpc_pipefs",     "selinuxfs", "rootfs",      "fuse.lxcfs", "fuse.portal",
                          "fuse.gvfsd-fuse"});
}

bool isNetwork(std::string_view fsType, std::string_view device)
{
    if (oneOf(fsType, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "9p", "afs", "ceph",
                       "glusterfs", "lustre", "ncpfs", "davfs", "coda"}))
        return true;
    // Other FUSE types count as network only by a known client name or by a source containing a
    // colon.
    if (fsType.substr(0, 5) != "fuse.") return false;
    const std::string_view sub = fsType.substr(5);
    if (oneOf(sub, {"sshfs", "rclone", "s3fs", "curlftpfs", "davfs2", "gcsfuse", "glusterfs",
                    "ceph-fuse", "smbnetfs", "goofys", "blobfuse", "blobfuse2"}))
        return true;
    // FUSE clients of remote stores name their source "host:path" or "remote:".
    return device.find(':') != std::string_view::npos;
}

std::string readFirstLine(const fs::path& p)
{
    std::ifstream in(p);
    std::string line;
    // A missing or unreadable file gives an empty line, which removableFlag reads as unknown.
    std::getline(in, line);
    return line;
}

struct TVolume {
    fs::path root;
    std::string device;
    std::string label; // from udev links, possibly empty
    // A drive-type constant, or -1 for a pseudo file system or for a root that is not a directory.
    int type;
};

fs::path rootOf(const QStorageInfo& info)
{
    // encodeName gives the local 8-bit bytes, so the root holds the file system's own bytes rather
    // than decoded text.
    const QByteArray bytes = QFile::encodeName(info.rootPath());
    return fs::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string bytes(const QByteArray& b)
{
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

TVolume volumeOf(const QStorageInfo& info)
{
    TVolume v;
    v.root = rootOf(info);
    v.device = bytes(info.device());
    v.label = utf8(info.name());
    const std::string fsType = bytes(info.fileSystemType());
    std::error_code ec;
    // A file bind-mounted into a container is no volume root.
    if (!fs::is_directory(v.root, ec))
        v.type = -1;
    else
        v.type = driveTypeOf(fsType, v.device, removableFlag(v.device));
    return v;
}

// Each DriveRoots call takes a fresh look, since discs come and go between
// calls; types and labels are answered from that look.
class TVolumeProvider final : public TDriveProvider {
public:
    std::vector<fs::path> DriveRoots() override
    {
        // Every call forgets the last list, so a disc that has been taken out no longer answers
        // from it.
        m_volumes.clear();
        for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
            if (!info.isValid()) continue;
            TVolume v = volumeOf(info);
            if (v.type >= 0) m_volumes.push_back(std::move(v));
        }
        std::vector<fs::path> roots;
        for (const auto& v : m_volumes) roots.push_back(v.root);
        return roots;
    }

    int DriveType(const fs::path& root) override
    {
        if (const TVolume* v = find(root)) return v->type;
        const TVolume v = lookUp(root);
        // A root that is no volume answers dtNoRootDir, not -1.
        return v.type < 0 ? dtNoRootDir : v.type;
    }

    std::string VolumeLabel(const fs::path& root) override
    {
        const TVolume* known = find(root);
        const TVolume v = known ? *known : lookUp(root);
        if (v.type < 0) return {};
        // Without udev (servers, containers) Qt finds no label links.
        return v.label.empty() ? probeLabel(v.device) : v.label;
    }

private:
    const TVolume* find(const fs::path& root) const
    {
        const auto it = std::find_if(m_volumes.begin(), m_volumes.end(),
                                     [&](const TVolume& v) { return v.root == root; });
        return it == m_volumes.end() ? nullptr : &*it;
    }

    // A root the last look did not include: only a mount point counts.
    static TVolume lookUp(const fs::path& root)
    {
        const QStorageInfo info(QFile::decodeName(root.c_str()));
        // A path inside a volume yields that volume's QStorageInfo, whose root differs:
        // /media/disc/music, under /media/disc, is not a root.
        if (!info.isValid() || rootOf(info) != root) return TVolume{root, {}, {}, -1};
        return volumeOf(info);
    }

    std::vector<TVolume> m_volumes;
};

} // namespace

int driveTypeOf(std::string_view fsType, std::string_view device, int removable)
{
    if (isPseudo(fsType)) return -1;
    // The order settles overlaps: an optical device wins over everything except pseudo types, and
    // the removable flag is asked only of local, non-RAM file systems. For example, vfat on
    // /dev/sdb1 with flag 1 is dtRemovable, and fuse.foo from host:/x is dtRemote.
    if (fsType == "iso9660" || fsType == "udf" || device.substr(0, 7) == "/dev/sr") return dtCDROM;
    if (isNetwork(fsType, device)) return dtRemote;
    if (fsType == "tmpfs" || fsType == "ramfs") return dtRamDisk;
    if (removable == 1) return dtRemovable;
    return dtFixed;
}

int removableFlag(const std::string& device)
{
    // A source outside /dev, such as tmpfs or host:/share, has no block device to ask, so it is
    // unknown, which driveTypeOf treats as fixed.
    if (device.rfind("/dev/", 0) != 0) return -1;
    std::error_code ec;
    // /dev/disk/by-label/X and /dev/mapper/X are links to the kernel's name.
    const fs::path node = fs::canonical(device, ec);
    if (ec) return -1;
    fs::path sys = fs::canonical(fs::path("/sys/class/block") / node.filename(), ec);
    if (ec) return -1;
    // A partition such as sdb1 has no flag of its own, so the flag is read from its parent disk,
    // sdb.
    if (fs::exists(sys / "partition", ec)) sys = sys.parent_path();
    const std::string flag = readFirstLine(sys / "removable");
    if (flag == "1") return 1;
    if (flag == "0") return 0;
    return -1;
}

std::string probeLabel(const std::string& device)
{
    if (device.rfind("/dev/", 0) != 0) return {};
    // The low-level probe reads the superblock now; the cache could still
    // hold the label of the disc that was in the drive before.
    blkid_probe probe = blkid_new_probe_from_filename(device.c_str());
    if (!probe) return {};
    std::string label;
    blkid_probe_enable_superblocks(probe, 1);
    // Only the label is requested from the superblock probe.
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
    const char* data = nullptr;
    std::size_t size = 0;
    // strnlen keeps the copy within the reported size and stops at a terminating zero.
    if (blkid_do_safeprobe(probe) == 0 &&
        blkid_probe_lookup_value(probe, "LABEL", &data, &size) == 0 && data)
        label.assign(data, strnlen(data, size));
    blkid_free_probe(probe);
    return label;
}

std::shared_ptr<TDriveProvider> makeVolumeProvider()
{
    return std::make_shared<TVolumeProvider>();
}

void installVolumeProvider()
{
    SetDriveProvider(makeVolumeProvider());
}

} // namespace qnlv::platform
