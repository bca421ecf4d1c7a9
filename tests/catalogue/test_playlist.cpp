/*
 * Tests TMPEGAudioList::WritePlaylist, which writes one stored path per line, each ending in CRLF.
 * In the calls shown, the second flag appends, the third writes checked entries only, and the
 * fifth cuts the playlist's folder from paths that start with it. The call returns 0 when done and
 * -2 when OnSaveProgress returns false. Entries whose path holds a control character are skipped,
 * and their indices are kept in playlistLeftOut().
 */
#include <gtest/gtest.h>

#include "catalogue/audiolist.h"
#include "support/testfiles.h"

using namespace qnlv;

namespace {
// Builds an entry from sampleRecord(1) with the path zero-filled into FileName. Selection 1 is
// what the checked-only mode picks.
void addPath(TMPEGAudioList& list, const std::string& path, bool checked = false)
{
    TMPEGAudioRecord r = test::sampleRecord(1);
    r.FileName.assignZeroFilled(path);
    r.Selection = checked ? 1 : 0;
    list.Add(r);
}

// Reads raw bytes, so CRLF endings and non-UTF-8 bytes are compared exactly.
std::string readText(const std::filesystem::path& p)
{
    const auto b = test::readAll(p);
    return std::string(b.begin(), b.end());
}
} // namespace

TEST(WritePlaylist, RelativePathsCutTheFolderIgnoringCaseAndSlashKind)
{
    test::TempDir dir;
    const std::string folder = dir.path().string() + "/Music/";
    std::filesystem::create_directories(folder);
    std::string upper = folder;
    // Upper-cases the whole folder path, so the second entry matches the folder only if the
    // comparison ignores case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    TMPEGAudioList list;
    addPath(list, folder + "a.mp3");
    addPath(list, upper + "Sub\\b.mp3");
    // A path on another drive never starts with the folder and is written as stored.
    addPath(list, "D:\\c.mp3");
    addPath(list, "/x"); // shorter than the folder
    // Windows-form stored paths relative to a Windows-form folder.
    ASSERT_EQ(list.WritePlaylist(folder + "list.m3u", false, false, false, true), 0);
    // "/…/Music/" is cut from "a.mp3" and from the upper-cased "Sub\\b.mp3", and the backslash
    // inside is kept.
    EXPECT_EQ(readText(folder + "list.m3u"), "a.mp3\r\nSub\\b.mp3\r\nD:\\c.mp3\r\n/x\r\n");

    // With the fifth flag false, every path is written unchanged.
    ASSERT_EQ(list.WritePlaylist(folder + "full.m3u", false, false, false, false), 0);
    EXPECT_EQ(readText(folder + "full.m3u"),
              folder + "a.mp3\r\n" + upper + "Sub\\b.mp3\r\nD:\\c.mp3\r\n/x\r\n");
}

// A player reads a line that starts with "#" as a comment, never as a file.
TEST(WritePlaylist, APathStartingWithAHashIsWrittenFromTheFoldersOwnDot)
{
    test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    TMPEGAudioList list;
    // After the folder is cut, this line would begin with "#". So it gets a ".\\" prefix, as does
    // the stored "#stored.mp3". A "#" later in a name is left alone.
    addPath(list, folder + "#hash first.mp3");
    addPath(list, "#stored.mp3");
    addPath(list, "Track #1, live.mp3");
    ASSERT_EQ(list.WritePlaylist(folder + "list.m3u", false, false, false, true), 0);
    EXPECT_EQ(readText(folder + "list.m3u"),
              ".\\#hash first.mp3\r\n.\\#stored.mp3\r\nTrack #1, live.mp3\r\n");
}

// The playlist's folder meets the stored paths in the catalogue's encoding.
TEST(WritePlaylist, RelativePathsInACodePageCatalogue)
{
    test::TempDir dir;
    const std::string folder = dir.path().string() + "/\xD0\x9C\xD1\x83\xD0\xB7/"; // Муз
    std::filesystem::create_directories(folder);
    TMPEGAudioList list;
    list.TextEncoding = TTextEncoding(TEncodingId::Windows1251);
    addPath(list, dir.path().string() + "/\xCC\xF3\xE7/a.mp3");
    ASSERT_EQ(list.WritePlaylist(folder + "list.m3u", false, false, false, true), 0);
    EXPECT_EQ(readText(folder + "list.m3u"), "a.mp3\r\n");
}

TEST(WritePlaylist, CheckedOnlyPositionsAppendAndCancel)
{
    test::TempDir dir;
    TMPEGAudioList list;
    addPath(list, "one.mp3", true);
    addPath(list, "two.mp3");
    addPath(list, "three.mp3", true);
    std::vector<int> positions;
    // Positions are 1-based and count every entry, so skipping the unchecked second entry yields
    // {1, 3}.
    list.OnSaveProgress = [&](const TMPEGAudio&, int pos) {
        positions.push_back(pos);
        return true;
    };
    ASSERT_EQ(list.WritePlaylist(dir / "p.m3u", false, true, false, false), 0);
    EXPECT_EQ(positions, (std::vector<int>{1, 3}));
    EXPECT_EQ(readText(dir / "p.m3u"), "one.mp3\r\nthree.mp3\r\n");

    ASSERT_EQ(list.WritePlaylist(dir / "p.m3u", true, true, false, false), 0);
    EXPECT_EQ(readText(dir / "p.m3u"), "one.mp3\r\nthree.mp3\r\none.mp3\r\nthree.mp3\r\n");
    ASSERT_EQ(list.WritePlaylist(dir / "new.m3u", true, true, false, false), 0);
    EXPECT_EQ(readText(dir / "new.m3u"), "one.mp3\r\nthree.mp3\r\n");

    // The callback refuses position 3, so the write stops there with -2, and the two lines already
    // written stay in the file.
    list.OnSaveProgress = [](const TMPEGAudio&, int pos) { return pos < 3; };
    EXPECT_EQ(list.WritePlaylist(dir / "c.m3u", false, false, false, false), -2);
    EXPECT_EQ(readText(dir / "c.m3u"), "one.mp3\r\ntwo.mp3\r\n");
}

// A line break in a stored path would start lines of its own: an address
// for the player to fetch, a forged entry. No Windows path holds one, nor
// any other control character; such entries are left out, the others are
// written exactly as before.
TEST(WritePlaylist, PathsWithControlCharactersAreLeftOutAndTheRestKeepTheirBytes)
{
    test::TempDir dir;
    TMPEGAudioList list;
    addPath(list, "C:\\Music\\a.mp3");
    // These paths hold CR/LF, LF and NUL in turn.
    addPath(list, "C:\\Music\\a.mp3\r\nhttp://evil.example/x.mp3\r\n/etc/passwd");
    addPath(list, "C:\\Music\\b.mp3\n#EXTINF:1,Forged");
    addPath(list, std::string("C:\\b") + '\0' + "c.mp3");
    // Bytes above 0x7F are not control characters and pass through byte for byte.
    addPath(list, "C:\\Music\\Caf\xE9\x81.mp3");
    std::vector<int> positions;
    list.OnSaveProgress = [&](const TMPEGAudio&, int pos) {
        positions.push_back(pos);
        return true;
    };
    ASSERT_EQ(list.WritePlaylist(dir / "p.m3u", false, false, false, false), 0);
    EXPECT_EQ(readText(dir / "p.m3u"), "C:\\Music\\a.mp3\r\nC:\\Music\\Caf\xE9\x81.mp3\r\n");
    // playlistLeftOut holds 0-based indices 1–3, while the progress positions are 1-based: 1 and 5
    // are the first and last entries.
    EXPECT_EQ(list.playlistLeftOut(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(positions, (std::vector<int>{1, 5}));

    // Relative mode leaves out the same entries.
    ASSERT_EQ(list.WritePlaylist(dir / "p.m3u", false, false, false, true), 0);
    EXPECT_EQ(list.playlistLeftOut(), (std::vector<int>{1, 2, 3}));
    // With entry 1 fixed and no entry checked, the checked-only run never looks at the remaining
    // bad entries. So the left-out list, rebuilt on each call, is empty.
    list.Items(1).Record.FileName.assign("C:\\Music\\c.mp3");
    ASSERT_EQ(list.WritePlaylist(dir / "p.m3u", false, true, false, false), 0);
    EXPECT_TRUE(list.playlistLeftOut().empty());
}

TEST(WritePlaylist, NothingCheckedAndEmptyList)
{
    test::TempDir dir;
    TMPEGAudioList list;
    test::writeText(dir / "keep.m3u", "keep\r\n");
    // An empty list returns 0 and leaves an existing playlist untouched.
    EXPECT_EQ(list.WritePlaylist(dir / "keep.m3u", false, false, false, false), 0);
    EXPECT_EQ(readText(dir / "keep.m3u"), "keep\r\n");

    addPath(list, "a.mp3");
    // With entries present but none checked, an empty file is still created.
    ASSERT_EQ(list.WritePlaylist(dir / "empty.m3u", false, true, false, false), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "empty.m3u"));
    EXPECT_EQ(readText(dir / "empty.m3u"), "");
}
