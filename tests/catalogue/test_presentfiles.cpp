#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "audio/drives.h"
#include "catalogue/audiolist.h"
#include "catalogue/presentfiles.h"
#include "support/fakedrives.h"
#include "support/testfiles.h"

using namespace qnlv;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines(const fs::path& p)
{
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Discs are folders named after their labels; entries name their files as a
// catalogue made elsewhere does, below a drive letter.
class PresentPlaylist : public ::testing::Test {
protected:
    test::TempDir tmp;
    fs::path playlist = tmp / "play.m3u";
    TMPEGAudioList list;
    std::vector<const TMPEGAudio*> entries;
    std::atomic<bool> cancel{false};
    std::atomic<int> done{0};

    void entry(const char* label, const std::string& name, bool onDisc)
    {
        TMPEGAudioRecord r = test::sampleRecord(list.Count(), label);
        r.FileName.assign("D:\\Music\\" + name);
        list.Add(r);
        if (onDisc) {
            fs::create_directories(tmp / label / "Music");
            test::writeText(tmp / label / "Music" / name, "audio");
        }
    }

    TPresentPlaylist write(TVolumeSnapshot& volumes)
    {
        entries.assign(list.items().begin(), list.items().end());
        return WritePresentPlaylist(entries, playlist, {}, volumes, cancel, done);
    }
};

TEST_F(PresentPlaylist, ListsThePresentFilesAndCountsTheRestByDisc)
{
    test::TScopedFakeDrives drives({{tmp / "A", dtCDROM, "A"}, {tmp / "Z", dtCDROM, "Z"}});
    fs::create_directories(tmp / "Z");
    entry("MUSIC05", "e.mp3", false);
    entry("A", "a.mp3", true);
    entry("MUSIC02", "c.mp3", false);
    entry("A", "gone.mp3", false); // its disc is there, the file is not
    entry("MUSIC02", "d.mp3", false);
    entry("Z", "z.mp3", true);
    fs::remove(tmp / "Z/Music/z.mp3");
    entry("A", "b.mp3", true);

    TVolumeSnapshot volumes;
    const TPresentPlaylist r = write(volumes);

    ASSERT_TRUE(r.ok) << r.errorText;
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(lines(playlist), (std::vector<std::string>{(tmp / "A/Music/a.mp3").string(),
                                                         (tmp / "A/Music/b.mp3").string()}));
    ASSERT_EQ(r.absentDiscs.size(), 2u);
    EXPECT_EQ(r.absentDiscs[0].label, "MUSIC02");
    EXPECT_EQ(r.absentDiscs[0].files, 2);
    EXPECT_EQ(r.absentDiscs[1].label, "MUSIC05");
    EXPECT_EQ(r.absentDiscs[1].files, 1);
    EXPECT_EQ(r.absentFiles, 3);
    EXPECT_EQ(r.notFound, 2);
    EXPECT_EQ(r.firstNotFound, tmp / "A/Music/gone.mp3");
    EXPECT_EQ(done.load(), 7);
    // Seven entries, one look at the volumes: the one taken before the run.
    EXPECT_EQ(drives.fake().rootsListed, 1);
}

TEST_F(PresentPlaylist, CancelledOrNothingPresentLeavesTheOldPlaylist)
{
    test::TScopedFakeDrives drives({{tmp / "A", dtCDROM, "A"}});
    test::writeText(playlist, "old\n");
    entry("A", "a.mp3", true);
    entry("B", "b.mp3", false);
    TVolumeSnapshot volumes;

    cancel = true;
    TPresentPlaylist r = write(volumes);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.written, 0);
    EXPECT_EQ(lines(playlist), std::vector<std::string>{"old"});

    cancel = false;
    fs::remove(tmp / "A/Music/a.mp3");
    r = write(volumes);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.written, 0);
    EXPECT_EQ(r.absentFiles, 1);
    EXPECT_EQ(r.notFound, 1);
    EXPECT_EQ(lines(playlist), std::vector<std::string>{"old"});
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);
}

TEST_F(PresentPlaylist, AnUnwritableFolderIsReported)
{
    test::TScopedFakeDrives drives({{tmp / "A", dtCDROM, "A"}});
    entry("A", "a.mp3", true);
    playlist = tmp / "no such folder" / "play.m3u";
    TVolumeSnapshot volumes;
    const TPresentPlaylist r = write(volumes);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.errorText.empty());
}

} // namespace
