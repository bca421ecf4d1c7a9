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
    EXPECT_EQ(lines(playlist),
              (std::vector<std::string>{
                  "#EXTM3U", "#EXTINF:250,Artist 1 - Title 1", (tmp / "A/Music/a.mp3").string(),
                  "#EXTINF:250,Artist 6 - Title 6", (tmp / "A/Music/b.mp3").string()}));
    ASSERT_EQ(r.absentDiscs.size(), 2u);
    EXPECT_EQ(r.absentDiscs[0].label, "MUSIC02");
    EXPECT_EQ(r.absentDiscs[0].files, 2);
    EXPECT_EQ(r.absentDiscs[1].label, "MUSIC05");
    EXPECT_EQ(r.absentDiscs[1].files, 1);
    EXPECT_EQ(r.absentFiles, 3);
    EXPECT_EQ(r.notFound, 2);
    // Named as stored: where it was looked for may be a mount point that
    // only shares the label.
    EXPECT_EQ(r.firstNotFound, "D:\\Music\\gone.mp3");
    EXPECT_EQ(r.firstNotFoundLabel, "A");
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

// What a player here reads: titles on one line in UTF-8, and paths it can
// open, as file URLs where the bytes are not UTF-8 or hold a line break (a
// catalogue's path cannot, but a folder a disc is mounted on can), or hold
// what a URL reference reads otherwise.
TEST_F(PresentPlaylist, EntriesAsAPlayerHereReadsThem)
{
    // The catalogue's folder has a name that is not UTF-8.
    const fs::path folder = tmp / "Musik-\xE4";
    const std::string t = tmp.path().string();
    struct Case {
        std::string stored; // Windows-1252; a relative one is in the catalogue's folder
        fs::path file;      // as the file system names it
        std::string artist, title;
        std::string extinf, path; // the two lines expected
    };
    const Case cases[] = {
        {"Caf\xE9.mp3", folder / "Caf\xC3\xA9.mp3", "\xC9lise", "Caf\xE9\r\nNoir",
         "#EXTINF:250,\xC3\x89lise - Caf\xC3\xA9  Noir",
         "file://" + t + "/Musik-%E4/Caf%C3%A9.mp3"},
        {"D:\\x.mp3", tmp / "mnt\nA/x.mp3", "", "Title", "#EXTINF:250,Title",
         "file://" + t + "/mnt%0AA/x.mp3"},
        {t + "/Caf\xE9 2.mp3", tmp / "Caf\xC3\xA9 2.mp3", "A", "", "#EXTINF:250,A",
         t + "/Caf\xC3\xA9 2.mp3"},
        // Read as a fragment, a query or an escape where a line is a URL reference.
        {t + "/Track #1, live.mp3", tmp / "Track #1, live.mp3", "", "T", "#EXTINF:250,T",
         "file://" + t + "/Track%20%231%2C%20live.mp3"},
        {t + "/#hash first.mp3", tmp / "#hash first.mp3", "", "T", "#EXTINF:250,T",
         "file://" + t + "/%23hash%20first.mp3"},
        {t + "/what?.mp3", tmp / "what?.mp3", "", "T", "#EXTINF:250,T",
         "file://" + t + "/what%3F.mp3"},
        {t + "/100%41.mp3", tmp / "100%41.mp3", "", "T", "#EXTINF:250,T",
         "file://" + t + "/100%2541.mp3"},
    };
    fs::create_directories(folder);
    fs::create_directories(tmp / "mnt\nA");
    test::TScopedFakeDrives drives({{tmp / "mnt\nA", dtCDROM, "A"}});
    for (const Case& c : cases) {
        TMPEGAudioRecord r = test::sampleRecord(0, "A");
        r.FileName.assign(c.stored);
        r.Artist.assign(c.artist);
        r.Title.assign(c.title);
        list.Add(r);
        test::writeText(c.file, "audio");
    }
    entries.assign(list.items().begin(), list.items().end());
    TVolumeSnapshot volumes;
    const TPresentPlaylist r =
        WritePresentPlaylist(entries, playlist, folder, volumes, cancel, done);
    ASSERT_TRUE(r.ok) << r.errorText;
    std::vector<std::string> expected{"#EXTM3U"};
    for (const Case& c : cases) {
        expected.push_back(c.extinf);
        expected.push_back(c.path);
    }
    EXPECT_EQ(lines(playlist), expected);
}

TEST_F(PresentPlaylist, RelativeInsideItsFolderAndAppendedUnderOneHeader)
{
    test::TScopedFakeDrives drives({{tmp / "A", dtCDROM, "A"}});
    playlist = tmp / "A" / "list.m3u8";
    entry("A", "#1 hit.mp3", true);
    entry("A", "b.mp3", true);
    TVolumeSnapshot volumes;
    TPresentPlaylistOptions options;
    options.relativeTo = tmp / "A/";
    entries.assign(list.items().begin(), list.items().begin() + 1);
    ASSERT_TRUE(WritePresentPlaylist(entries, playlist, {}, volumes, cancel, done, options).ok);

    // Appended from elsewhere: the second file is outside that folder.
    options.append = true;
    options.relativeTo = tmp / "A/Music/Sub";
    entries.assign(list.items().begin() + 1, list.items().end());
    ASSERT_TRUE(WritePresentPlaylist(entries, playlist, {}, volumes, cancel, done, options).ok);
    // A path holding "#" goes whole, as a URL, inside the folder or not.
    const std::string hit = "file://" + tmp.path().string() + "/A/Music/%231%20hit.mp3";
    EXPECT_EQ(lines(playlist),
              (std::vector<std::string>{"#EXTM3U", "#EXTINF:250,Artist 0 - Title 0", hit,
                                        "#EXTINF:250,Artist 1 - Title 1",
                                        (tmp / "A/Music/b.mp3").string()}));

    // A name beginning with "#" is never a line of its own, read as a comment.
    options = {};
    options.relativeTo = tmp / "A/Music";
    entries.assign(list.items().begin(), list.items().begin() + 1);
    ASSERT_TRUE(WritePresentPlaylist(entries, playlist, {}, volumes, cancel, done, options).ok);
    EXPECT_EQ(lines(playlist),
              (std::vector<std::string>{"#EXTM3U", "#EXTINF:250,Artist 0 - Title 0", hit}));
}

// Only regular files of the reader's go to a player, and only where the
// stored path says without doubt: a device or a file the kernel makes up is
// not found, a path with a control character or one climbing out of the
// catalogue's folder names no file at all.
TEST_F(PresentPlaylist, DevicesKernelFilesAndPathsThatNameNoFileAreLeftOut)
{
    test::TScopedFakeDrives drives;
    fs::create_directories(tmp / "Cat");
    test::writeText(tmp / "secret.txt", "secret");
    test::writeText(tmp / "Cat/song.mp3", "audio");
    const std::string secretThenSong =
        (tmp / "secret.txt").string() + std::string(1, '\0') + "\\Music\\Song.mp3";
    for (const std::string& stored :
         {std::string("/dev/zero"), std::string("/proc/self/environ"), secretThenSong,
          std::string("..\\..\\..\\..\\etc\\passwd"), std::string("song.mp3")}) {
        TMPEGAudioRecord r = test::sampleRecord(list.Count(), "");
        r.FileName.assign(stored);
        list.Add(r);
    }
    entries.assign(list.items().begin(), list.items().end());
    TVolumeSnapshot volumes;
    const TPresentPlaylist r =
        WritePresentPlaylist(entries, playlist, tmp / "Cat", volumes, cancel, done);
    ASSERT_TRUE(r.ok) << r.errorText;
    EXPECT_EQ(lines(playlist),
              (std::vector<std::string>{"#EXTM3U", "#EXTINF:250,Artist 4 - Title 4",
                                        (tmp / "Cat/song.mp3").string()}));
    // No drive carries their empty label, so no other place was tried.
    EXPECT_EQ(r.absentFiles, 2);
    EXPECT_EQ(r.invalid, 2);
    EXPECT_EQ(LeftOutTexts(r).back(),
              "2 files were left out, among them one whose path holds a control character: " +
                  (tmp / "secret.txt").string() + "\\x00\\Music\\Song.mp3.");

    entries.assign(list.items().begin() + 3, list.items().begin() + 4);
    EXPECT_EQ(
        LeftOutTexts(WritePresentPlaylist(entries, playlist, tmp / "Cat", volumes, cancel, done))
            .back(),
        "1 file was left out: its path leads out of the catalogue's folder: "
        "..\\..\\..\\..\\etc\\passwd.");
}

TEST(LeftOutTexts, NamesTheDiscsInPartAndTheFirstFileNotFound)
{
    TPresentPlaylist found;
    EXPECT_TRUE(LeftOutTexts(found).empty());
    found.absentFiles = 1;
    found.absentDiscs = {{"", 1}};
    found.notFound = 1;
    found.firstNotFound = "D:\\Music\\x\xFF.mp3";
    found.firstNotFoundLabel = "D\xE9";
    EXPECT_EQ(
        LeftOutTexts(found),
        (std::vector<std::string>{
            "1 file is on a disc that is not mounted: (no label) (1).",
            "1 file was not found: D:\\Music\\x\xC3\xBF.mp3 on the disc labelled D\xC3\xA9."}));
    found.firstNotFoundLabel.clear();
    EXPECT_EQ(LeftOutTexts(found).back(),
              "1 file was not found: D:\\Music\\x\xC3\xBF.mp3 (no disc label).");
    found.absentDiscs.clear();
    for (int i = 0; i < 22; ++i) found.absentDiscs.push_back({"D\xE9 " + std::to_string(i), 2});
    found.absentFiles = 44;
    found.notFound = 0;
    const std::vector<std::string> texts = LeftOutTexts(found);
    ASSERT_EQ(texts.size(), 1u);
    const std::string start = "44 files are on discs that are not mounted: D\xC3\xA9 0 (2), D";
    const std::string end = ", D\xC3\xA9 19 (2), and 2 more.";
    EXPECT_EQ(texts[0].substr(0, start.size()), start);
    EXPECT_TRUE(texts[0].ends_with(end)) << texts[0];
}

} // namespace
