#include <gtest/gtest.h>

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
    TMPEGAudio a;
    a.Reset();
    a.Record.FileName.assign(stored);
    a.Record.VolumeLabel.assign(label);
    a.DriveTypes = driveTypes;
    return a;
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
