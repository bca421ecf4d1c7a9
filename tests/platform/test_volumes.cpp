/*
 * Checks how Linux mounts map to drive types and labels in three ways. A table of file-system
 * types and devices goes through driveTypeOf. The real volume provider is checked against the live
 * mount table. As root, an ext4 image is mounted through a loop device, and its label leads
 * FindDriveByLabel and TMPEGAudio::GetRealFileName to a file on it. SetDriveProvider swaps the
 * provider those lookups use and returns the previous one, which the last test puts back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QFile>
#include <QStorageInfo>

#include <cstdlib>

#include "audio/drives.h"
#include "audio/mpegaudio.h"
#include "platform/volumes.h"
#include "support/testfiles.h"

using namespace qnlv;
namespace fs = std::filesystem;

TEST(Volumes, DriveTypeOfAMount)
{
    struct Case {
        const char* fsType;
        const char* device;
        int removable;
        int type;
    };
    // The file-system type wins over the removable flag: udf with flag 1 is still dtCDROM. A
    // /dev/sr device is dtCDROM even as vfat. Otherwise flag 1 gives dtRemovable and 0 gives
    // dtFixed, and proc, sysfs, cgroup2, devpts and overlay give -1.
    const Case cases[] = {
        {"iso9660", "/dev/sr0", 1, dtCDROM},
        {"udf", "/dev/sdb", 1, dtCDROM},
        {"vfat", "/dev/sr1", -1, dtCDROM},
        {"nfs4", "server:/export/music", -1, dtRemote},
        {"cifs", "//server/music", -1, dtRemote},
        {"smb3", "//server/music", -1, dtRemote},
        {"fuse.sshfs", "me@host:/music", -1, dtRemote},
        {"fuse.rclone", "drive:", -1, dtRemote},
        {"tmpfs", "tmpfs", -1, dtRamDisk},
        {"ramfs", "ramfs", -1, dtRamDisk},
        {"vfat", "/dev/sdc1", 1, dtRemovable},
        {"fuseblk", "/dev/sdc2", 1, dtRemovable},
        {"ext4", "/dev/sda1", 0, dtFixed},
        {"btrfs", "/dev/nvme0n1p2", -1, dtFixed},
        {"zfs", "tank/music", -1, dtFixed},
        {"fuse.ntfs-3g", "/dev/sda3", 0, dtFixed},
        {"proc", "proc", -1, -1},
        {"sysfs", "sysfs", -1, -1},
        {"cgroup2", "cgroup2", -1, -1},
        {"devpts", "devpts", -1, -1},
        {"overlay", "overlay", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fsType) + " on " + c.device);
        EXPECT_EQ(platform::driveTypeOf(c.fsType, c.device, c.removable), c.type);
    }
}

TEST(Volumes, RealDrivesAreFoldersOfKnownTypes)
{
    const auto provider = platform::makeVolumeProvider();
    const auto roots = provider->DriveRoots();
    for (const auto& root : roots) {
        SCOPED_TRACE(root.string());
        EXPECT_TRUE(fs::is_directory(root));
        EXPECT_NE(root, fs::path("/proc"));
        const int type = provider->DriveType(root);
        EXPECT_GE(type, dtRemovable);
        EXPECT_LE(type, dtRamDisk);
    }
    test::TempDir dir;
    // A fresh temporary folder is not a mount root, so it gets dtNoRootDir and an empty label.
    EXPECT_EQ(provider->DriveType(dir.path()), dtNoRootDir);
    EXPECT_EQ(provider->VolumeLabel(dir.path()), "");
    EXPECT_EQ(platform::probeLabel("/nonexistent/device"), "");
    EXPECT_EQ(platform::removableFlag("tmpfs"), -1);
}

namespace {

int run(const std::string& command)
{
    // The command's output is thrown away; the result is std::system's status, zero only when the
    // shell reports success.
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// A small ext4 image labelled MUSIC01, mounted through a loop device for the
// life of the object.
class TMountedImage {
public:
    explicit TMountedImage(const test::TempDir& dir) : m_mountPoint(dir / "mnt")
    {
        const fs::path image = dir / "music01.img";
        fs::create_directory(m_mountPoint);
        test::writeText(image, "");
        // 8 << 20 is 8388608 bytes, an 8 MiB file for mkfs.ext4 to format.
        fs::resize_file(image, 8 << 20);
        // On either failure m_why keeps the reason and m_mounted stays false, so the test skips
        // and the destructor leaves the mount alone.
        if (run("mkfs.ext4 -q -F -L MUSIC01 " + image.string()) != 0) {
            m_why = "mkfs.ext4 could not make the image (is e2fsprogs installed?)";
            return;
        }
        if (run("mount -o loop " + image.string() + " " + m_mountPoint.string()) != 0) {
            m_why = "mounting a loop device is not allowed here";
            return;
        }
        m_mounted = true;
    }
    ~TMountedImage()
    {
        // A plain unmount fails while the mount is busy; umount -l then detaches it lazily
        // instead.
        if (m_mounted && run("umount " + m_mountPoint.string()) != 0)
            run("umount -l " + m_mountPoint.string());
    }
    bool mounted() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    const fs::path& root() const { return m_mountPoint; }

private:
    fs::path m_mountPoint;
    bool m_mounted = false;
    std::string m_why;
};

} // namespace

TEST(Volumes, FindsAFileOnAVolumeByItsLabel)
{
    if (::geteuid() != 0) GTEST_SKIP() << "skipped: mounting a loop device needs root";
    test::TempDir dir;
    TMountedImage volume(dir);
    if (!volume.mounted()) GTEST_SKIP() << "skipped: " << volume.why();

    fs::create_directories(volume.root() / "Music");
    test::writeText(volume.root() / "Music/SONG.MP3", "not really audio");
    // From here the lookups go through the real mount table, until the saved provider is put back
    // at the end.
    const auto previous = SetDriveProvider(platform::makeVolumeProvider());

    // The label straight from the superblock, as where no udev links exist.
    const QStorageInfo info(QString::fromStdString(volume.root().string()));
    EXPECT_EQ(platform::probeLabel(info.device().toStdString()), "MUSIC01");
    EXPECT_EQ(FindDriveByLabel("MUSIC01", TMPEGAudio::kDefaultDriveTypes), volume.root());

    TMPEGAudio item;
    item.Reset();
    // The stored name still carries another drive letter and backslashes; only the volume label
    // ties it to the mounted root.
    item.Record.FileName.assign("D:\\Music\\SONG.MP3");
    item.Record.VolumeLabel.assign("MUSIC01");
    EXPECT_EQ(item.GetRealFileName(), volume.root() / "Music/SONG.MP3");

    // The stored name is still upper case, yet after both renames it resolves, so each path part
    // is matched without regard to case.
    fs::rename(volume.root() / "Music/SONG.MP3", volume.root() / "Music/song.mp3");
    fs::rename(volume.root() / "Music", volume.root() / "music");
    EXPECT_EQ(item.GetRealFileName(), volume.root() / "music/song.mp3");

    SetDriveProvider(previous);
}
