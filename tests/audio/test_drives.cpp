#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "audio/drives.h"
#include "audio/mpegaudio.h"
#include "support/fakedrives.h"
#include "support/testfiles.h"
#include "util/stringb.h"

using namespace qnlv;
namespace fs = std::filesystem;

namespace {

std::vector<test::TFakeDrives::Drive> windowsLikeDrives()
{
    return {
        {"A:\\", dtRemovable, "FLOPPY"},     {"C:\\", dtFixed, "SYSTEM"},
        {"D:\\", dtCDROM, "MUSIC01"},        {"E:\\", dtCDROM, ""},
        {"F:\\", dtCDROM, "MUSIC01"},        {"G:\\", dtRemote, "MUSIC02"},
        {"H:\\", dtUnknown, "MUSIC02"},      {"I:\\", dtNoRootDir, "MUSIC02"},
        {"M:\\", dtRamDisk, "M\xC3\xBCsik"}, {"R:\\", dtRemovable, "STICK"},
    };
}

TMPEGAudio item(std::string_view stored, std::string_view label,
                std::uint8_t driveTypes = TMPEGAudio::kDefaultDriveTypes)
{
    return test::storedItem(stored, label, driveTypes);
}

void touch(const fs::path& p)
{
    fs::create_directories(p.parent_path());
    test::writeText(p, "x");
}

} // namespace

TEST(FindDriveByLabel, SearchesWantedTypesFromTheLastDrive)
{
    test::TScopedFakeDrives drives(windowsLikeDrives());
    struct Case {
        const char* label;
        std::uint8_t types;
        const char* root;
    };
    const Case cases[] = {
        {"MUSIC01", 30, "F:\\"}, // two drives with one label: the later wins
        {"SYSTEM", 30, "C:\\"},
        {"", 30, "E:\\"},  // an empty CD drive has an empty label
        {"STICK", 30, ""}, // removable drives are left out by default
        {"STICK", 31, "R:\\"},
        {"FLOPPY", 255, "A:\\"},
        {"MUSIC02", 255, "G:\\"},        // unknown and rootless drives never count
        {"music01", 30, ""},             // letter case counts
        {"MUSIC01", 30 & ~(1 << 3), ""}, // CD-ROM drives left out
        {"M\xFCsik", 30, "M:\\"},        // Windows-1252 label against a UTF-8 one
        {"NOWHERE", 255, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.types));
        EXPECT_EQ(FindDriveByLabel(c.label, c.types), fs::path(c.root));
    }

    // Labels are read only where the type is wanted: reading one can be slow.
    drives.fake().labelsRead.clear();
    EXPECT_EQ(FindDriveByLabel("STICK", 30), fs::path());
    EXPECT_EQ(drives.fake().labelsRead,
              (std::vector<fs::path>{"M:\\", "G:\\", "F:\\", "E:\\", "D:\\", "C:\\"}));
}

TEST(FindDriveByLabel, DriveListInPlatformOrderAndNoProvider)
{
    {
        test::TScopedFakeDrives drives(windowsLikeDrives());
        const auto list = GetDriveList();
        ASSERT_EQ(list.size(), 10u);
        EXPECT_EQ(list.front(), fs::path("A:\\"));
        EXPECT_EQ(list.back(), fs::path("R:\\"));
    }
    const auto none = SetDriveProvider(nullptr);
    EXPECT_TRUE(GetDriveList().empty());
    EXPECT_EQ(FindDriveByLabel("", 255), fs::path());
    SetDriveProvider(none);
}

class GetRealFileName : public ::testing::Test {
protected:
    void SetUp() override
    {
        touch(dir / "F/Music/a.mp3");
        test::writeText(dir / "F/MUSIC", "a file where a folder is wanted");
        touch(dir / "F/M\xC3\xBCsik/Caf\xC3\xA9.mp3");
        touch(dir / "C/x.mp3");
        touch(dir / "Cat/Sub/b.mp3");
    }

    test::TempDir dir;
    test::TScopedFakeDrives drives{{{dir / "C", dtFixed, "SYSTEM"},
                                    {dir / "D", dtCDROM, "MUSIC01"},
                                    {dir / "F", dtCDROM, "MUSIC01"},
                                    {dir / "R", dtRemovable, "STICK"}}};
};

TEST_F(GetRealFileName, FindsTheFileOnTheDriveWithTheLabel)
{
    const fs::path f = dir / "F";
    struct Case {
        std::string stored;
        const char* label;
        fs::path expected;
    };
    const Case cases[] = {
        {"D:\\Music\\a.mp3", "MUSIC01", f / "Music/a.mp3"},
        {"D:/Music/a.mp3", "MUSIC01", f / "Music/a.mp3"},
        {"Z:\\Music/a.mp3", "MUSIC01", f / "Music/a.mp3"},
        // Another letter case than on the disc, with a file named like the folder.
        {"d:\\music\\A.MP3", "MUSIC01", f / "Music/a.mp3"},
        {"D:\\M\xFCsik\\Caf\xE9.mp3", "MUSIC01", f / "M\xC3\xBCsik/Caf\xC3\xA9.mp3"},
        {"D:\\M\xFCSIK\\CAF\xE9.MP3", "MUSIC01", f / "M\xC3\xBCsik/Caf\xC3\xA9.mp3"},
        // Nothing climbs above the volume's root.
        {"D:\\..\\..\\Music\\a.mp3", "MUSIC01", f / "Music/a.mp3"},
        // The drive is found but the file is not there: not checked again.
        {"D:\\Music\\gone.mp3", "MUSIC01", f / "Music/gone.mp3"},
        // No drive with the label: the path as stored.
        {"D:\\Music\\a.mp3", "NOWHERE", "D:/Music/a.mp3"},
        {"D:\\Music\\a.mp3", "STICK", "D:/Music/a.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored + " on " + c.label);
        EXPECT_EQ(item(c.stored, c.label).GetRealFileName(), c.expected);
    }
    EXPECT_EQ(item("D:\\Music\\a.mp3", "STICK", 31).GetRealFileName(), dir / "R/Music/a.mp3");
}

TEST_F(GetRealFileName, OneLookAtTheVolumesServesEveryEntryUntilRefreshed)
{
    const std::string stored[] = {"D:\\Music\\a.mp3", "d:\\music\\A.MP3", "D:\\Music\\gone.mp3",
                                  "Sub\\gone.mp3", (dir / "C/x.mp3").string()};
    const char* labels[] = {"MUSIC01", "NOWHERE", "STICK", ""};
    TVolumeSnapshot volumes;
    for (int round = 0; round < 50; ++round)
        for (const auto& path : stored)
            for (const char* label : labels) {
                const TMPEGAudio a = item(path, label);
                ASSERT_EQ(a.GetRealFileName(dir / "Cat", volumes), a.GetRealFileName(dir / "Cat"));
            }
    drives.fake().rootsListed = 0;
    drives.fake().labelsRead.clear();
    for (const char* label : labels) item("D:\\x.mp3", label).GetRealFileName({}, volumes);
    EXPECT_EQ(drives.fake().rootsListed, 0);
    EXPECT_TRUE(drives.fake().labelsRead.empty());

    // A disc inserted after the look is found only by a new one.
    touch(dir / "L/Late/c.mp3");
    drives.fake().drives.push_back({dir / "L", dtCDROM, "LATE"});
    const TMPEGAudio late = item("D:\\Late\\c.mp3", "LATE");
    EXPECT_EQ(late.GetRealFileName({}, volumes), fs::path("D:/Late/c.mp3"));
    volumes.Refresh();
    EXPECT_EQ(late.GetRealFileName({}, volumes), dir / "L/Late/c.mp3");
    EXPECT_EQ(drives.fake().rootsListed, 1);
}

TEST_F(GetRealFileName, AFileWhereTheStoredPathSaysComesFirst)
{
    const std::string x = (dir / "C/x.mp3").string();
    EXPECT_EQ(item(x, "MUSIC01").GetRealFileName(), dir / "C/x.mp3");
    std::string upper = x;
    for (char& ch : upper) ch = asciiUpper(ch);
    EXPECT_EQ(item(upper, "MUSIC01").GetRealFileName(), dir / "C/x.mp3");
    // Missing: the path below "/" on the labelled drive.
    const std::string gone = (dir / "C/gone.mp3").string();
    EXPECT_EQ(item(gone, "MUSIC01").GetRealFileName(), dir / "F" / gone.substr(1));
}

TEST_F(GetRealFileName, RelativePathsStartAtTheCatalogueFolder)
{
    EXPECT_EQ(item("Sub\\b.mp3", "").GetRealFileName(dir / "Cat"), dir / "Cat/Sub/b.mp3");
    EXPECT_EQ(item("SUB\\B.MP3", "").GetRealFileName(dir / "Cat"), dir / "Cat/Sub/b.mp3");
    EXPECT_EQ(item("..\\Sub\\b.mp3", "").GetRealFileName(dir / "Cat/Sub"), dir / "Cat/Sub/b.mp3");
    // Without a folder the current one counts.
    const fs::path before = fs::current_path();
    fs::current_path(dir / "Cat");
    const fs::path found = item("Sub/b.mp3", "").GetRealFileName();
    fs::current_path(before);
    EXPECT_EQ(found, dir / "Cat/Sub/b.mp3");
    // Missing, and no drive has an empty label: the full path.
    EXPECT_EQ(item("Sub\\gone.mp3", "").GetRealFileName(dir / "Cat"), dir / "Cat/Sub/gone.mp3");
}

// A catalogue from someone else decides what its paths say. A path with a
// control character names another file than the one shown (a NUL ends it
// where the system reads it), and a relative one may climb to any file of
// the reader's; neither is looked for, whatever lies at either place.
TEST_F(GetRealFileName, PathsThatCanNameNoFileAreNeverLookedFor)
{
    touch(dir / "secret.txt");
    touch(dir / "F/Music/Harbour Lights - Song.mp3");
    touch(dir / "Cat/a.mp3");
    const std::string secret = (dir / "secret.txt").string();
    struct Case {
        std::string stored;
        const char* problem;
    };
    const Case cases[] = {
        {secret + std::string(1, '\0') + "\\Music\\Harbour Lights - Song.mp3",
         "holds a control character"},
        {"C:\\Music\\a.mp3\r\nhttp://evil.example/x.mp3\r\n/etc/passwd",
         "holds a control character"},
        {"D:\\Music\\a\t.mp3", "holds a control character"},
        {"D:\\Music\\a\x7F.mp3", "holds a control character"},
        {"..\\..\\..\\..\\etc\\passwd", "leads out of the catalogue's folder"},
        {"..\\secret.txt", "leads out of the catalogue's folder"},
        {"Sub\\..\\..\\secret.txt", "leads out of the catalogue's folder"},
        {"..", "leads out of the catalogue's folder"},
    };
    TVolumeSnapshot volumes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const TMPEGAudio a = item(c.stored, "MUSIC01");
        const TLocatedFile found = LocateFile(a, dir / "Cat", volumes);
        EXPECT_EQ(found.state, TFileState::Invalid);
        EXPECT_EQ(found.problem, c.problem);
        EXPECT_TRUE(found.path.empty());
        EXPECT_TRUE(a.GetRealFileName(dir / "Cat").empty());
    }
    // Down and back up again stays inside, and so does a path of the folder itself.
    EXPECT_EQ(item("Sub\\..\\a.mp3", "").GetRealFileName(dir / "Cat"), dir / "Cat/a.mp3");
    EXPECT_EQ(item(".\\a.mp3", "").GetRealFileName(dir / "Cat/"), dir / "Cat/a.mp3");
    EXPECT_EQ(StoredPathProblem("D:\\Caf\xE9\x81.mp3"), "");
}

// Only a regular file is an entry's file: a device would never end, a FIFO
// would wait for a writer, and the kernel's own files claim to be regular
// while they hold the reader's secrets, not audio.
TEST_F(GetRealFileName, OnlyRegularFilesArePresent)
{
    const fs::path fifo = dir / "C/fifo.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir / "C/folder.mp3");
    fs::create_symlink("/dev/zero", dir / "C/zero.mp3");
    fs::create_symlink(dir / "C/x.mp3", dir / "C/link.mp3");
    TVolumeSnapshot volumes;
    for (const fs::path& p : {fs::path("/dev/zero"), fs::path("/proc/self/environ"), fifo,
                              dir / "C/folder.mp3", dir / "C/zero.mp3"}) {
        SCOPED_TRACE(p.string());
        EXPECT_FALSE(IsRegularFile(p));
        EXPECT_NE(LocateFile(item(p.string(), "NOWHERE"), {}, volumes).state, TFileState::Present);
    }
    EXPECT_TRUE(IsRegularFile(dir / "C/x.mp3"));
    const TLocatedFile linked = LocateFile(item((dir / "C/link.mp3").string(), ""), {}, volumes);
    EXPECT_EQ(linked.state, TFileState::Present);
    EXPECT_EQ(linked.path, dir / "C/link.mp3");
}

// A command reads each folder once, however many entries name it: a
// catalogue of files that are not there, in a folder of many, otherwise
// reads that folder whole for every entry.
TEST_F(GetRealFileName, EachFolderIsReadOncePerLookAtTheVolumes)
{
    const fs::path big = dir / "Big";
    for (int i = 0; i < 50; ++i) touch(big / ("song" + std::to_string(i) + ".mp3"));
    // An empty disc drive: a path found nowhere is looked for on it too.
    drives.fake().drives.push_back({"/", dtCDROM, ""});
    TVolumeSnapshot volumes;
    for (int i = 0; i < 20; ++i) {
        const std::string stored = (big / ("nope" + std::to_string(i) + ".mp3")).string();
        EXPECT_EQ(LocateFile(item(stored, ""), {}, volumes).state, TFileState::Missing);
    }
    std::string shouting = (big / "SONG7.MP3").string();
    EXPECT_EQ(LocateFile(item(shouting, ""), {}, volumes).path, big / "song7.mp3");

    // What was read is what the command goes by: a file added since is
    // found after a new look, as a disc inserted since is.
    touch(big / "nope3.mp3");
    touch(big / "late/new.mp3");
    const TMPEGAudio added = item((big / "nope3.mp3").string(), "");
    const TMPEGAudio underNew = item((big / "LATE/new.mp3").string(), "");
    EXPECT_EQ(LocateFile(added, {}, volumes).state, TFileState::Missing);
    EXPECT_EQ(LocateFile(underNew, {}, volumes).state, TFileState::Missing);
    volumes.Refresh();
    EXPECT_EQ(LocateFile(added, {}, volumes).path, big / "nope3.mp3");
    EXPECT_EQ(LocateFile(underNew, {}, volumes).path, big / "late/new.mp3");
    // Without a snapshot, every call looks afresh.
    touch(big / "nope4.mp3");
    EXPECT_EQ(item((big / "NOPE4.mp3").string(), "").GetRealFileName(), big / "nope4.mp3");
}
