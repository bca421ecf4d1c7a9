/*
 * Scans folders of generated MPEG audio with the command-line tool's scan command and checks the
 * catalogue it writes. The catalogue is read back through dump --json, or through TMPEGAudioList
 * when the bytes as stored matter. Tags come from the tag helpers, drives and volume labels from
 * TScopedFakeDrives, and the user's code page from TUserSettings, which points XDG_CONFIG_HOME at
 * a per-test folder for as long as it lives. Later runs of locate, playlist and update show
 * whether stored names still lead to the files. Two tests compare technical fields with ffprobe
 * and skip themselves when ffprobe or lame is not installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "cli.h"
#include "support/clirun.h"
#include "support/fakedrives.h"
#include "support/sparsefiles.h"
#include "support/tagfixtures.h"

using namespace qnlv;
using test::CliRun;
using test::runCli;
using json = nlohmann::json;
using test::Bytes;
namespace fs = std::filesystem;

namespace {

// A failed dump is recorded but does not stop the test; its output is parsed either way.
json dumpJson(const fs::path& catalogue)
{
    const CliRun r = runCli({"dump", catalogue.string(), "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    return json::parse(r.out);
}

bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

const char kTokyo[] = "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE\xE5\xA4\x9C"; // four characters

// The user's settings for one test: XDG_CONFIG_HOME in a folder of the
// test's own, with Encoding= in the main settings file when given.
class TUserSettings {
public:
    // The old value is taken before it is overwritten so the destructor can put it back. An empty
    // encoding writes no settings file, so runs use the default code page, which the messages of
    // the tests that pass none name as Windows-1252.
    TUserSettings(const fs::path& folder, std::string_view encoding)
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_old = old;
        fs::create_directories(folder / "quenlor");
        if (!encoding.empty())
            test::writeText(folder / "quenlor" / "lyrathen.ini",
                            "[QNLV]\nEncoding=" + std::string(encoding) + "\n");
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    // Restores the variable, or removes it if it was not set, so later tests see the environment
    // as it was.
    ~TUserSettings()
    {
        if (m_old)
            ::setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    // A copy would restore the variable a second time when it died, over whatever had been set in
    // between.
    TUserSettings(const TUserSettings&) = delete;
    TUserSettings& operator=(const TUserSettings&) = delete;

private:
    // Empty when the variable was unset, which differs from being set to an empty string.
    std::optional<std::string> m_old;
};

// Texts as stored bytes, in the catalogue's own encoding and not converted, so code-page names can
// be compared with their encoded forms.
struct TReadBack {
    std::string appId;
    std::vector<std::string> names, titles, labels; // as stored
};

void writeSong(const fs::path& file, const test::Bytes& bytes)
{
    fs::create_directories(file.parent_path());
    test::writeAll(file, bytes);
}

// Reads through the catalogue library rather than dump, so the strings are the stored bytes. appId
// is empty when the header has none.
TReadBack readBack(const fs::path& catalogue)
{
    TMPEGAudioList list;
    TDatafileHeader header;
    EXPECT_EQ(list.ReadDatafile(catalogue, header), kResultOk);
    TReadBack r;
    r.appId = header.AppId.value_or("");
    for (const TMPEGAudio* item : list.items()) {
        r.names.push_back(item->Record.FileName.str());
        r.titles.push_back(item->Record.Title.str());
        r.labels.push_back(item->Record.VolumeLabel.str());
    }
    return r;
}

const char kCyrillic[] = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"; // Привет
// The bytes a Windows-1251 catalogue stores for kCyrillic, as the encoding cases below expect.
const char kCyrillic1251[] = "\xCF\xF0\xE8\xE2\xE5\xF2";
const char kGreek[] = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1"; // Ελλάδα
const char kChinese[] = "\xE4\xB8\xAD\xE6\x96\x87";                       // 中文
const char kPolish[] = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87";              // Zażółć

// A folder with every kind of tag, a file that is no audio, one in a
// subfolder and one that cannot be read.
void makeMusicFolder(const fs::path& dir)
{
    // One MPEG-2 stream shared by the tagged files; the tagless and subfolder files use other
    // fixtures.
    const Bytes audio = test::mp3Fixture("mpeg2-l3-mono.mp3");
    // The expected entries show that 4 becomes the track and 12 the genre.
    const Bytes v1 =
        test::id3v1Tag({"V1 Title", "V1 Artist", "V1 Album", "1999", "V1 note", 4, 12});
    // Its frames give the title, artist and album, year 2004 from the date, genre 17 from Rock,
    // track 5 from 5/12, and the comment.
    const Bytes v2 =
        test::id3v2Tag({test::id3v2Text("TIT2", "V2 Title"), test::id3v2Text("TPE1", "V2 Artist"),
                        test::id3v2Text("TALB", "V2 Album"), test::id3v2Text("TDRC", "2004-06-01"),
                        test::id3v2Text("TCON", "Rock"), test::id3v2Text("TRCK", "5/12"),
                        test::id3v2Comment("V2 note")},
                       100);
    fs::create_directories(dir / "sub");
    test::writeAll(dir / "01 tagless.mp3", test::mp3Fixture("mpeg1-l3-stereo.mp3"));
    test::writeAll(dir / "02 v1.mp3", test::concat({audio, v1}));
    // A version 1 tag trails the audio, while a version 2 tag precedes it.
    test::writeAll(dir / "03 v2.mp3", test::concat({v2, audio}));
    // With both tags present, the expected entry takes every field from the version 1 tag.
    test::writeAll(dir / "04 both.mp3", test::concat({v2, audio, v1}));
    test::writeAll(dir / "05 japanese.mp3",
                   test::concat({test::id3v2Tag({test::id3v2Text("TIT2", kTokyo)}), audio}));
    // A symbolic link to itself cannot be opened; it is the one unreadable file.
    fs::create_symlink(dir / "06 loop", dir / "06 loop");
    // Counted as skipped because it is not MPEG audio.
    test::writeText(dir / "cover.jpg", "not audio at all");
    // Found only because subfolders are scanned too; a file with the .mp2 extension is taken.
    test::writeAll(dir / "sub" / "07 deeper.mp2", test::mp3Fixture("mpeg1-l2-stereo.mp2"));
}

} // namespace

TEST(CliScan, FolderWithEveryKindOfTag)
{
    test::TempDir dir;
    makeMusicFolder(dir / "music");
    const fs::path out = dir / "music.m3d";
    // Two jobs run, yet the entries below come out in path order, with the subfolder last.
    const CliRun r = runCli({"scan", (dir / "music").string(), "-o", out.string(), "--jobs", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Six taken (five top-level songs and the one in sub), cover.jpg skipped, and the looping link
    // unreadable.
    EXPECT_TRUE(contains(r.out, "6 files taken, 1 skipped (not MPEG audio), 1 unreadable"))
        << r.out;
    // A title Windows-1252 cannot hold makes the new catalogue UTF-8.
    EXPECT_TRUE(contains(r.out, "Written in UTF-8: 1 text does not fit Windows-1252")) << r.out;
    EXPECT_FALSE(contains(r.out, " lost ")) << r.out;
    EXPECT_TRUE(contains(r.out, "Wrote 6 entries to " + out.string())) << r.out;
    EXPECT_TRUE(contains(r.err, "cannot read " + (dir / "music" / "06 loop").string() + ": "))
        << r.err;

    const json j = dumpJson(out);
    EXPECT_EQ(j["version"], 258);
    EXPECT_EQ(readBack(out).appId, kAppIdUtf8);
    // Entry 4 is the file whose title only fits in UTF-8. Its title is checked here on the stored
    // bytes and left out of the JSON comparison below.
    EXPECT_EQ(readBack(out).titles[4], kTokyo);
    EXPECT_EQ(j["headerKind"], 1);
    struct Expect {
        const char* file;
        const char* marker;
        const char* title;
        const char* artist;
        const char* year;
        const char* comment;
        int genre;
        int track;
    };
    // A file without tags gets the BAD marker, [notag] texts, a year of four spaces, genre 255 and
    // track 0. A version 2 tag holding only a title leaves the other texts empty.
    const Expect expected[] = {
        {"01 tagless.mp3", "BAD", "[notag]", "[notag]", "    ", "[notag]", 255, 0},
        {"02 v1.mp3", "TAG", "V1 Title", "V1 Artist", "1999", "V1 note", 12, 4},
        {"03 v2.mp3", "ID3", "V2 Title", "V2 Artist", "2004", "V2 note", 17, 5},
        {"04 both.mp3", "TAG", "V1 Title", "V1 Artist", "1999", "V1 note", 12, 4},
        {"05 japanese.mp3", "ID3", nullptr, "", "", "", 255, 0},
        {"sub/07 deeper.mp2", "BAD", "[notag]", "[notag]", "    ", "[notag]", 255, 0},
    };
    ASSERT_EQ(j["items"].size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Expect& e = expected[i];
        const json& item = j["items"][i];
        SCOPED_TRACE(e.file);
        const fs::path file = dir / "music" / e.file;
        EXPECT_EQ(item["FileName"], file.string());
        EXPECT_EQ(item["TagMarker"], e.marker);
        if (e.title) {
            EXPECT_EQ(item["Title"], e.title);
        }
        EXPECT_EQ(item["Artist"], e.artist);
        EXPECT_EQ(item["Year"], e.year);
        EXPECT_EQ(item["Comment"], e.comment);
        EXPECT_EQ(item["Genre"], e.genre);
        EXPECT_EQ(item["Track"], e.track);
        // The stored length is the file's full size, tags included.
        EXPECT_EQ(item["FileLength"], fs::file_size(file));
        // No --label was given, so every label is empty.
        EXPECT_EQ(item["VolumeLabel"], "");
        EXPECT_EQ(item["Selection"], 0);
        EXPECT_EQ(item["valid"], true);
    }
    EXPECT_EQ(j["items"][2]["Album"], "V2 Album");
    EXPECT_EQ(j["items"][1]["Album"], "V1 Album");
}

TEST(CliScan, HeaderKindsAndOwnerData)
{
    test::TempDir dir;
    test::writeAll(dir / "a.mp3", test::mp3Fixture("mpeg2-l3-mono.mp3"));
    // One owner file written here (UTF-8), one from Windows (Windows-1252).
    test::writeText(dir / "owner.ini", "[Other]\nName=Not me\n\n[ownerinfo]\n  Name = Jo Owner \n"
                                       "City=Z\xC3\xBCrich\nE-Mail=\"jo@example.org\"\n"
                                       "WEB=example.org\nName=Second\n");
    // CRLF line ends, and a section name in other letter case than owner.ini's.
    test::writeText(dir / "windows.ini", "[OwnerInfo]\r\nName=M\xFCller\r\n");

    const fs::path cat = dir / "cat.m3d";
    // Owner data comes only from the [ownerinfo] section; the [Other] section's Name is ignored.
    CliRun r = runCli({"scan", dir.path().string(), "-o", cat.string(), "--title", "Rock CDs",
                       "--owner-file", (dir / "owner.ini").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    json j = dumpJson(cat);
    EXPECT_EQ(j["headerKind"], 1);
    // Header kind 1 takes 250 bytes.
    EXPECT_EQ(j["headerSize"], 250);
    EXPECT_EQ(j["header"]["Title"], "Rock CDs");
    // The value is trimmed of the spaces around it, and the first Name wins over the later
    // Name=Second.
    EXPECT_EQ(j["header"]["Name"], "Jo Owner");
    // The UTF-8 file's text is kept as it is.
    EXPECT_EQ(j["header"]["City"], "Z\xC3\xBCrich");
    // The quotes around the value are dropped, and the E-Mail key lands in EMail.
    EXPECT_EQ(j["header"]["EMail"], "jo@example.org");
    EXPECT_EQ(j["header"]["WEB"], "example.org");

    r = runCli({"scan", dir.path().string(), "-o", cat.string(), "--owner-file",
                (dir / "windows.ini").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // The Windows-1252 byte comes out in its UTF-8 form in the dump.
    EXPECT_EQ(dumpJson(cat)["header"]["Name"], "M\xC3\xBCller");

    // Without --append each scan replaces cat.m3d, so it still holds the one song.
    r = runCli({"scan", dir.path().string(), "-o", cat.string(), "--kind", "custom"});
    ASSERT_EQ(r.code, 0) << r.err;
    j = dumpJson(cat);
    // A custom kind writes no header fields at all.
    EXPECT_EQ(j["headerKind"], 0);
    EXPECT_EQ(j["headerSize"], 0);
    EXPECT_EQ(j["items"].size(), 1u);

    r = runCli({"scan", dir.path().string(), "-o", cat.string(), "--owner-file",
                (dir / "missing.ini").string()});
    // A missing owner file fails the run with code 1 and is named in the message.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "missing.ini")) << r.err;
}

TEST(CliScan, AppendOnlyToACurrentCatalogue)
{
    test::TempDir dir;
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    test::writeAll(dir / "one" / "a.mp3", test::mp3Fixture("mpeg2-l3-mono.mp3"));
    test::writeAll(dir / "two" / "b.mp3", test::mp3Fixture("mpeg1-l3-stereo.mp3"));
    test::writeAll(dir / "two" / "c.mp3", test::mp3Fixture("mpeg25-l3-mono.mp3"));
    const fs::path cat = dir / "cat.m3d";

    ASSERT_EQ(runCli({"scan", (dir / "one").string(), "-o", cat.string(), "--title", "First"}).code,
              0);
    // --append keeps the existing header, so this title is not used.
    CliRun r = runCli(
        {"scan", (dir / "two").string(), "-o", cat.string(), "--append", "--title", "Ignored"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Added 2 entries")) << r.out;
    const json j = dumpJson(cat);
    EXPECT_EQ(j["header"]["Title"], "First");
    ASSERT_EQ(j["items"].size(), 3u);
    // New entries go after the old ones, in the order of the scanned folder.
    EXPECT_EQ(j["items"][2]["FileName"], (dir / "two" / "c.mp3").string());
    EXPECT_TRUE(r.err.empty()) << r.err;

    // The same folder once more is added again as before, and named as a
    // disc that update would have brought up to date.
    r = runCli({"scan", (dir / "two").string(), "-o", cat.string(), "--append"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Added 2 entries")) << r.out;
    // 1 + 2 + 2 = 5 entries: the duplicates are kept, and stderr carries one warning that names
    // update as the way to refresh a listed disc.
    EXPECT_EQ(dumpJson(cat)["items"].size(), 5u);
    EXPECT_EQ(r.err, "qnlv-cli: " + cat.string() + " already listed the files of " +
                         (dir / "two").string() + ", which it now lists twice; 'qnlv-cli update " +
                         cat.string() + " " + (dir / "two").string() +
                         "' brings a listed disc up to date instead\n");

    // Entries behind anything else than a current catalogue would be lost.
    test::writeText(dir / "notes.txt", "my notes");
    // The output is a text file, so appending would lose it. The run fails with code 1, and its
    // eight bytes stay as they were.
    r = runCli({"scan", (dir / "two").string(), "-o", (dir / "notes.txt").string(), "--append"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "not a catalogue datafile")) << r.err;
    EXPECT_EQ(test::readAll(dir / "notes.txt"), Bytes({'m', 'y', ' ', 'n', 'o', 't', 'e', 's'}));

    // Appending to a file that is not there makes a new catalogue.
    r = runCli({"scan", (dir / "two").string(), "-o", (dir / "new.m3d").string(), "--append"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dumpJson(dir / "new.m3d")["items"].size(), 2u);
}

TEST(CliScan, NothingFoundLeavesTheOutputAlone)
{
    test::TempDir dir;
    fs::create_directories(dir / "empty");
    test::writeText(dir / "empty" / "readme.txt", "no audio");
    test::writeText(dir / "old.m3d", "previous contents");
    // The folder holds only a text file, so nothing is taken.
    const CliRun r = runCli({"scan", (dir / "empty").string(), "-o", (dir / "old.m3d").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.out, "0 files taken, 1 skipped")) << r.out;
    EXPECT_TRUE(contains(r.err, "no MPEG audio files found")) << r.err;
    // All 17 bytes of previous contents are still there, so the old file was not replaced.
    EXPECT_EQ(test::readAll(dir / "old.m3d").size(), 17u);
}

// A scan never reads its own output nor turns a song into a catalogue; a
// catalogue kept in the folder it lists is scanned again as before.
TEST(CliScan, TheOutputIsNeverAnInput)
{
    test::TempDir dir;
    fs::create_directories(dir / "music");
    const Bytes song = test::mp3Fixture("mpeg1-l3-stereo.mp3");
    const fs::path a = dir / "music" / "a.mp3";
    const fs::path b = dir / "music" / "b.mp3";
    test::writeAll(a, song);
    test::writeAll(b, song);

    // A file given as both input and output is refused as a usage error, code 2.
    CliRun r = runCli({"scan", a.string(), "-o", a.string()});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(contains(r.err, "it is the input")) << r.err;
    // An output that exists and holds MPEG audio is refused with code 1 rather than overwritten;
    // both songs are checked untouched below.
    r = runCli({"scan", (dir / "music").string(), "-o", b.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "it is MPEG audio, not a catalogue")) << r.err;
    EXPECT_EQ(test::readAll(a), song);
    EXPECT_EQ(test::readAll(b), song);

    const fs::path cat = dir / "music" / "index.m3d";
    // The second pass finds the catalogue the first wrote in the folder, yet still counts 0
    // skipped, so the output is left out of the scan.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        r = runCli({"scan", (dir / "music").string(), "-o", cat.string()});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(contains(r.out, "2 files taken, 0 skipped")) << r.out;
    }
}

// Files made to hurt: a name that would drive the terminal, a file cut short
// inside a frame, gigabytes of hole, and megabytes of one header repeated.
TEST(CliScan, HostileFilesAreNamedSafelyAndNotReadThrough)
{
    test::TempDir dir;
    fs::create_directories(dir / "in");
    test::writeAll(dir / "in" / "good.mp3", test::mp3Fixture("mpeg1-l3-stereo.mp3"));
    // A header whose 417-byte frame ends right at the end of the file.
    Bytes cut(100 + 417);
    cut[100] = 0xFF, cut[101] = 0xFB, cut[102] = 0x90, cut[103] = 0x64;
    const std::string hostile = "\x1B]0;PWNED\x07\x1B[2J.mp3";
    test::writeAll(dir / "in" / hostile, cut);
    // A 3 GiB file that is all hole.
    ASSERT_TRUE(test::makeSparseFile(dir / "in" / "hole.mp3", std::uint64_t{3} << 30));
    // 8 MiB in which the same four header bytes repeat every four bytes.
    Bytes repeated(8u << 20);
    for (std::size_t at = 0; at < repeated.size(); at += 4)
        repeated[at] = 0xFF, repeated[at + 1] = 0xFB, repeated[at + 2] = 0x90,
        repeated[at + 3] = 0x64;
    test::writeAll(dir / "in" / "repeated.mp3", repeated);

    // Counts the bytes read between here and done().
    const test::TReadMeter meter;
    const CliRun r =
        runCli({"scan", (dir / "in").string(), "-o", (dir / "out.m3d").string(), "--jobs", "1"});
    const test::TReadCount read = meter.done();
    ASSERT_EQ(r.code, 0) << r.err;
    // Of the four files, the good one is taken, the hole and the repeated headers are skipped, and
    // the cut file is damaged.
    EXPECT_TRUE(contains(r.out, "1 file taken, 2 skipped (not MPEG audio), 0 unreadable, "
                                "1 damaged or cut short\n"))
        << r.out;
    // The hostile name appears with its control bytes written as \xNN.
    EXPECT_TRUE(contains(r.err, "\\x1B]0;PWNED\\x07\\x1B[2J.mp3 is damaged or cut short")) << r.err;
    EXPECT_FALSE(contains(r.err, "Input/output error")) << r.err;
    // stderr holds no raw escape or bell byte anywhere.
    EXPECT_EQ(r.err.find_first_of("\x1B\x07"), std::string::npos) << r.err;
    // Checked only where the meter can count reads: under 32 MiB in all, far below the 3 GiB of
    // the hole file.
    if (meter.available()) {
        EXPECT_LT(read.Bytes, 32u << 20);
    }
}

TEST(CliScan, LabelAndDriveLetter)
{
    test::TempDir dir;
    fs::create_directories(dir / "Artist");
    test::writeAll(dir / "Artist" / "01.mp3", test::mp3Fixture("mpeg2-l3-mono.mp3"));
    const fs::path cat = dir / "cat.m3d";
    const CliRun r = runCli(
        {"scan", dir.path().string(), "-o", cat.string(), "--label", "MY DISC", "--drive", "e:"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json item = dumpJson(cat)["items"][0];
    std::string expected = "E:" + (dir / "Artist" / "01.mp3").string();
    std::replace(expected.begin(), expected.end(), '/', '\\');
    EXPECT_EQ(item["FileName"], expected);
    // --label sets each entry's volume label.
    EXPECT_EQ(item["VolumeLabel"], "MY DISC");
}

// A catalogue made from a disc finds its files again by the disc's label,
// wherever the disc is mounted next time.
TEST(CliScan, LocateFindsEveryFileByItsVolume)
{
    test::TempDir dir;
    const fs::path disc = dir / "cdrom";
    const fs::path stick = dir / "stick";
    fs::create_directories(disc / "Artist" / "Album");
    fs::create_directories(stick);
    test::writeAll(disc / "Artist" / "Album" / "01.mp3", test::mp3Fixture("mpeg2-l3-mono.mp3"));
    test::writeAll(disc / "Artist" / "Album" / "02.mp3", test::mp3Fixture("mpeg1-l2-stereo.mp2"));
    test::writeAll(stick / "x.mp3", test::mp3Fixture("mpeg25-l3-mono.mp3"));
    const fs::path cat = dir / "cat.m3d";
    {
        // The root is fixed with no label, the disc is a CD-ROM labelled MUSIC01, and the stick is
        // removable.
        test::TScopedFakeDrives drives(
            {{"/", dtFixed, ""}, {disc, dtCDROM, "MUSIC01"}, {stick, dtRemovable, "STICK"}});
        const CliRun r = runCli({"scan", disc.string(), stick.string(), "-o", cat.string()});
        ASSERT_EQ(r.code, 0) << r.err;
        const json items = dumpJson(cat)["items"];
        ASSERT_EQ(items.size(), 3u);
        // Files on the CD-ROM are stored from its mount point down, as D: with backslashes, under
        // its label.
        EXPECT_EQ(items[0]["FileName"], "D:\\Artist\\Album\\01.mp3");
        EXPECT_EQ(items[0]["VolumeLabel"], "MUSIC01");
        EXPECT_EQ(items[1]["FileName"], "D:\\Artist\\Album\\02.mp3");
        // Removable drives are not searched by label, so the path stays whole.
        EXPECT_EQ(items[2]["FileName"], (stick / "x.mp3").string());
        EXPECT_EQ(items[2]["VolumeLabel"], "STICK");
        const CliRun located = runCli({"locate", cat.string()});
        // With the drives as they were at scan time, locate finds all three files.
        EXPECT_TRUE(contains(located.out, "3 files: 3 present, 0 missing")) << located.out;
    }
    // The disc turns up under another mount point.
    fs::rename(disc, dir / "media-MUSIC01");
    test::TScopedFakeDrives drives({{"/", dtFixed, ""},
                                    {dir / "media-MUSIC01", dtCDROM, "MUSIC01"},
                                    {stick, dtRemovable, "STICK"}});
    const CliRun located = runCli({"locate", cat.string()});
    EXPECT_TRUE(contains(located.out, "3 files: 3 present, 0 missing")) << located.out;
}

// A catalogue kept in the folder of one disc's files moves with them; a
// disc copied into a folder is found again by its label once mounted.
TEST(CliScan, RelativePathsAndVolumeRoots)
{
    test::TempDir dir;
    const fs::path home = dir / "catalogue";
    const fs::path copy = dir / "copy of disc 2";
    fs::create_directories(home / "DISC1" / "Artist");
    fs::create_directories(copy / "Country");
    test::writeAll(home / "DISC1" / "Artist" / "01.mp3", test::mp3Fixture("mpeg2-l3-mono.mp3"));
    test::writeAll(copy / "Country" / "02.mp3", test::mp3Fixture("mpeg1-l2-stereo.mp2"));
    const fs::path cat = home / "cat.m3d";
    // Only the root drive exists, so no disc turns a path into a drive path.
    test::TScopedFakeDrives noDiscs({{"/", dtFixed, ""}});
    // --relative stores the path from the catalogue's folder, here DISC1\Artist\01.mp3.
    CliRun r = runCli(
        {"scan", (home / "DISC1").string(), "-o", cat.string(), "--relative", "--label", "DISC1"});
    ASSERT_EQ(r.code, 0) << r.err;
    // --volume-root treats copy as the root of a volume labelled DISC2, so its file is stored as
    // D:\Country\02.mp3.
    r = runCli({"scan", copy.string(), "-o", cat.string(), "--append", "--label", "DISC2",
                "--volume-root", copy.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const json items = dumpJson(cat)["items"];
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["FileName"], "DISC1\\Artist\\01.mp3");
    EXPECT_EQ(items[0]["VolumeLabel"], "DISC1");
    EXPECT_EQ(items[1]["FileName"], "D:\\Country\\02.mp3");
    EXPECT_EQ(items[1]["VolumeLabel"], "DISC2");

    // The catalogue moves with DISC1, so its relative entry still resolves. DISC2 is on no drive
    // yet, giving 1 present and 1 missing.
    fs::rename(home, dir / "moved");
    const fs::path moved = dir / "moved" / "cat.m3d";
    r = runCli({"locate", moved.string()});
    EXPECT_TRUE(contains(r.out, "2 files: 1 present, 1 missing")) << r.out;
    // A CD-ROM labelled DISC2 mounted at copy makes the second entry present too.
    test::TScopedFakeDrives disc2({{"/", dtFixed, ""}, {copy, dtCDROM, "DISC2"}});
    r = runCli({"locate", moved.string()});
    EXPECT_TRUE(contains(r.out, "2 files: 2 present, 0 missing")) << r.out;
}

TEST(CliScan, PathsLongerThanAnEntryHoldsAreNamed)
{
    test::TempDir dir;
    // Two folder names of 150 bytes each push the full path past the 255 bytes an entry holds.
    const fs::path deep = dir / std::string(150, 'a') / std::string(150, 'b');
    fs::create_directories(deep);
    test::writeAll(deep / "01.mp3", test::mp3Fixture("mpeg2-l3-mono.mp3"));
    const fs::path cat = dir / "cat.m3d";
    const CliRun r = runCli({"scan", dir.path().string(), "-o", cat.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "the path of " + (deep / "01.mp3").string() +
                                    " is longer than a catalogue holds"))
        << r.err;
    // The stored name is cut to 255 bytes, while the warning names the full path.
    EXPECT_EQ(dumpJson(cat)["items"][0]["FileName"].get<std::string>().size(), 255u);
}

TEST(CliScan, UsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // Code 2 is for a command line that cannot run, code 1 for a folder or volume root that cannot
    // be read. Messages are matched as substrings.
    const Case cases[] = {
        {{"scan", "-o", "x.m3d"}, 2, "at least one folder"},
        {{"scan", "."}, 2, "needs -o"},
        {{"scan", ".", "-o", "x.m3d", "--drive", "1"}, 2, "--drive"},
        {{"scan", ".", "-o", "x.m3d", "--drive", "DE"}, 2, "--drive"},
        {{"scan", ".", "-o", "x.m3d", "--jobs", "0"}, 2, "--jobs"},
        {{"scan", ".", "-o", "x.m3d", "--jobs", "two"}, 2, "--jobs"},
        {{"scan", ".", "-o", "x.m3d", "--kind", "order"}, 2, "--kind"},
        {{"scan", ".", "-o", "x.m3d", "--kind", "custom", "--title", "T"}, 2, "--title"},
        {{"scan", ".", "-o", "x.m3d", "--volume-root", "."}, 2, "--volume-root needs --label"},
        {{"scan", ".", "-o", "x.m3d", "--label", "L", "--volume-root", "/nonexistent"},
         1,
         "cannot use /nonexistent as a volume root"},
        {{"scan", "/nonexistent/music", "-o", "x.m3d"},
         1,
         "cannot read /nonexistent/music: no such file or folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        // No case prints anything to stdout.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // x.m3d is relative to the current folder, and no case may create it.
    EXPECT_FALSE(fs::exists("x.m3d"));
}

// What ffprobe says of each scanned file against its entry.
void expectAgreesWithFfprobe(const json& items)
{
    for (const json& item : items) {
        const std::string file = item["FileName"];
        SCOPED_TRACE(file);
        // The path goes in single quotes so that a name with spaces reaches ffprobe as one
        // argument.
        const std::string command = "ffprobe -v error -select_streams a:0 -show_entries "
                                    "stream=codec_name,sample_rate,channels,bit_rate,duration:"
                                    "format=size -of json '" +
                                    file + "'";
        // With pclose as the deleter, the pipe is closed on every way out, including the early
        // return an ASSERT makes.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
        ASSERT_TRUE(pipe);
        std::string text;
        char buf[4096];
        // Reads until fread returns 0 at the end of ffprobe's output.
        while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe.get()))
            text.append(buf, n);
        const json probe = json::parse(text);
        const json& s = probe["streams"][0];
        const int rate = std::stoi(s["sample_rate"].get<std::string>());
        const long long bitsPerSecond = std::stoll(s["bit_rate"].get<std::string>());
        const long long size = std::stoll(probe["format"]["size"].get<std::string>());
        const double seconds = std::stod(s["duration"].get<std::string>());
        const std::string codec = s["codec_name"];

        // The layer follows the codec name, with 0 for any other codec.
        EXPECT_EQ(item["Layer"], codec == "mp3" ? 3 : codec == "mp2" ? 2 : codec == "mp1" ? 1 : 0);
        EXPECT_EQ(item["SampleRate"], rate);
        // The MPEG version comes from the sample rate: 32 kHz and up is 1, 16 kHz up to that is 2,
        // and below is 3. So 22050 gives 2 and 11025 gives 3.
        const int version = rate >= 32000 ? 1 : rate >= 16000 ? 2 : 3;
        EXPECT_EQ(item["Version"], version);
        // Mode 3 goes with mono, and any other mode with more than one channel.
        EXPECT_EQ(item["Mode"] == 3, s["channels"] == 1);
        EXPECT_EQ(item["FileLength"], size);
        // Chosen by file name: only names starting with vbr take the variable-rate branch.
        if (fs::path(file).filename().string().rfind("vbr", 0) == 0) {
            // ffprobe gives the average rate; the duration comes from the frame count.
            EXPECT_EQ(item["Duration"], static_cast<int>(std::floor(seconds)));
        } else {
            EXPECT_EQ(item["BitRate"], bitsPerSecond / 1000);
            // Whole seconds from size and rate: 16000 bytes at 32000 bit/s give 16000 × 8 / 32000
            // = 4.
            EXPECT_EQ(item["Duration"], size * 8 / bitsPerSecond);
        }
    }
}

// The project's real test files, scanned and read back, against what ffprobe
// says about the same files.
TEST(CliScan, CorpusAgreesWithFfprobe)
{
    // Without ffprobe the test is skipped rather than failed.
    if (std::system("command -v ffprobe >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffprobe is not installed (Debian package ffmpeg); the technical fields "
                        "of the corpus are not compared";
    test::TempDir dir;
    const fs::path cat = dir / "corpus.m3d";
    // The two literals join into one path to the corpus folder.
    const CliRun r = runCli({"scan", QNLV_TEST_DATA "/mp3", "-o", cat.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const json j = dumpJson(cat);
    // At least eight files, so the comparison cannot pass on an empty corpus.
    ASSERT_GE(j["items"].size(), 8u);
    expectAgreesWithFfprobe(j["items"]);
}

// Files as one encoder makes them at every sampling rate of MPEG-2 and 2.5,
// at a constant and a variable bit rate, in mono and joint stereo: its VBR
// files at 22.05 kHz start with a frame whose Xing header once sent the
// scan to a false sync further on.
TEST(CliScan, EncoderFilesAtEveryLowRateAgreeWithFfprobe)
{
    if (std::system("command -v ffprobe >/dev/null 2>&1 && command -v lame >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffprobe or lame is not installed (Debian packages ffmpeg and lame)";
    test::TempDir dir;
    const fs::path wav = dir / "tone.wav";
    // A 4-second 440 Hz stereo tone at 44.1 kHz for lame to encode.
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=4 "
                           "-ar 44100 -ac 2 '" + wav.string() + "'").c_str()),
              0);
    const fs::path songs = dir / "songs";
    fs::create_directories(songs);
    // 6 rates × 2 channel modes × CBR and VBR = 24 files, such as vbr-22.05-j.mp3. The vbr- prefix
    // picks the duration check in expectAgreesWithFfprobe.
    for (const char* rate : {"8", "11.025", "12", "16", "22.05", "24"})
        for (const char* mode : {"m", "j"})
            for (const bool vbr : {false, true}) {
                const std::string name = std::string(vbr ? "vbr-" : "cbr-") + rate + "-" + mode;
                // -b 32 encodes at a constant 32 kbit/s and -V 4 at a variable rate. --resample
                // sets the output rate in kHz, and -m m or j picks mono or joint stereo.
                const std::string command =
                    std::string("lame --quiet ") + (vbr ? "-V 4" : "-b 32") + " --resample " +
                    rate + " -m " + mode + " '" + wav.string() + "' '" +
                    (songs / (name + ".mp3")).string() + "'";
                ASSERT_EQ(std::system(command.c_str()), 0) << command;
            }
    const fs::path cat = dir / "made.m3d";
    const CliRun r = runCli({"scan", songs.string(), "-o", cat.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const json j = dumpJson(cat);
    ASSERT_EQ(j["items"].size(), 24u);
    expectAgreesWithFfprobe(j["items"]);
}

TEST(CliScanEncoding, NamesInEveryScriptAreFoundAndPlayedAgain)
{
    test::TempDir dir;
    // No settings file, so the default Windows-1252 applies.
    const TUserSettings user(dir / "config", "");
    const std::string names[] = {std::string(kCyrillic) + ".mp3", std::string(kGreek) + ".mp3",
                                 std::string(kChinese) + ".mp3", std::string(kPolish) + ".mp3"};
    for (const std::string& name : names)
        writeSong(dir / "music" / name, test::mp3Fixture("mpeg1-l3-stereo.mp3"));
    const fs::path cat = dir / "music.m3d";
    CliRun r = runCli({"scan", (dir / "music").string(), "-o", cat.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // None of the four names fits Windows-1252, so the catalogue is written in UTF-8 and each name
    // is reported.
    EXPECT_TRUE(contains(r.out, "Written in UTF-8: 4 file names do not fit Windows-1252")) << r.out;
    // The first name is counted as six characters that do not fit.
    EXPECT_TRUE(contains(r.err, names[0] + ": its name holds 6 characters that Windows-1252 "
                                           "cannot hold; the catalogue is written in UTF-8"))
        << r.err;

    const TReadBack back = readBack(cat);
    EXPECT_EQ(back.appId, kAppIdUtf8);
    ASSERT_EQ(back.names.size(), 4u);
    for (const std::string& name : back.names) {
        // No character was replaced by a question mark, and each stored name opens its file.
        EXPECT_EQ(name.find('?'), std::string::npos) << name;
        EXPECT_TRUE(fs::exists(fs::path(name))) << name;
    }

    r = runCli({"locate", cat.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "4 files: 4 present, 0 missing")) << r.out;
    for (const std::string& name : names)
        EXPECT_TRUE(contains(r.out, "present  " + (dir / "music" / name).string())) << name;

    const fs::path playlist = dir / "here.m3u8";
    // In the playlist written with --here, each song's full path stands on a line of its own.
    r = runCli({"playlist", cat.string(), playlist.string(), "--here"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream in(playlist, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& name : names)
        EXPECT_TRUE(contains(text, "\n" + (dir / "music" / name).string() + "\n")) << text;
}

TEST(CliScanEncoding, ANewCatalogueKeepsTheUsersCodePageWhenItsTextsFit)
{
    struct Case {
        const char* what;
        const char* setting;
        std::vector<std::string> option;
        std::string_view appId;
        std::string storedName;
    };
    // Each case gives the Encoding setting, extra options, the mark the header should carry and
    // the stored bytes of the name.
    const Case cases[] = {
        {"Cyrillic names under Windows-1252: UTF-8", "", {}, kAppIdUtf8, kCyrillic},
        {"under Windows-1251: its code page, unmarked",
         "windows-1251",
         {},
         kAppIdCodePage,
         kCyrillic1251},
        {"--encoding outweighs the setting",
         "",
         {"--encoding", "cp1251"},
         kAppIdCodePage,
         kCyrillic1251},
        {"a UTF-8 setting", "utf-8", {}, kAppIdUtf8, kCyrillic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        // A fresh folder and fresh settings for each case.
        const TUserSettings user(dir / "config", c.setting);
        writeSong(dir / "music" / (std::string(kCyrillic) + ".mp3"),
                  test::mp3Fixture("mpeg1-l3-stereo.mp3"));
        const fs::path cat = dir / "music.m3d";
        std::vector<std::string> args = {"scan", (dir / "music").string(), "-o", cat.string()};
        args.insert(args.end(), c.option.begin(), c.option.end());
        const CliRun r = runCli(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const TReadBack back = readBack(cat);
        EXPECT_EQ(back.appId, c.appId);
        ASSERT_EQ(back.names.size(), 1u);
        // The stored name is the folder, a slash, and the name in the bytes of the chosen
        // encoding.
        EXPECT_EQ(back.names[0], (dir / "music").string() + "/" + c.storedName + ".mp3");
        // The note appears only when UTF-8 was chosen over the default because a name did not fit.
        // A UTF-8 setting asks for UTF-8 and prints none.
        EXPECT_EQ(contains(r.out, "Written in UTF-8"), c.appId == kAppIdUtf8 && !*c.setting)
            << r.out;
        // A catalogue without a mark reads in the setting unless told otherwise.
        std::vector<std::string> locate = {"locate", cat.string()};
        locate.insert(locate.end(), c.option.begin(), c.option.end());
        // Run with the same options, locate reads the name back and finds the file.
        EXPECT_TRUE(contains(runCli(locate).out, "1 file: 1 present"));
        if (!c.option.empty()) {
            // Without --encoding, the unmarked Windows-1251 catalogue is read in the default code
            // page, so the name leads nowhere.
            EXPECT_TRUE(contains(runCli({"locate", cat.string()}).out, "1 file: 0 present"));
        }
    }
}

TEST(CliScanEncoding, AppendingLeavesOutNamesTheCatalogueCannotHold)
{
    test::TempDir dir;
    // This setting makes the first scan write the catalogue in Windows-1251.
    const TUserSettings user(dir / "config", "windows-1251");
    writeSong(dir / "ru" / (std::string(kCyrillic) + ".mp3"),
              test::mp3Fixture("mpeg1-l3-stereo.mp3"));
    const fs::path greek = dir / "gr" / (std::string(kGreek) + ".mp3");
    writeSong(greek, test::mp3Fixture("mpeg1-l3-stereo.mp3"));
    writeSong(dir / "gr" / "plain.mp3", test::mp3Fixture("mpeg2-l3-mono.mp3"));
    const fs::path cat = dir / "music.m3d";
    ASSERT_EQ(runCli({"scan", (dir / "ru").string(), "-o", cat.string()}).code, 0);

    // Appending keeps that encoding: the Greek name cannot be stored in it, while the plain one
    // can.
    const CliRun r = runCli({"scan", (dir / "gr").string(), "-o", cat.string(), "--append"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, greek.string() + ": its name holds 6 characters that "
                                                 "Windows-1251 cannot hold; left out"))
        << r.err;
    EXPECT_TRUE(contains(r.out, "1 file was left out: the catalogue's encoding, Windows-1251, "
                                "cannot hold its name"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "Added 1 entry")) << r.out;
    const TReadBack back = readBack(cat);
    EXPECT_EQ(back.appId, kAppIdCodePage);
    ASSERT_EQ(back.names.size(), 2u);
    // The Cyrillic entry from the first scan comes first, then the plain file; the Greek one is
    // absent.
    EXPECT_EQ(back.names[1], (dir / "gr" / "plain.mp3").string());
}

TEST(CliScanEncoding, ANameThatIsNoUtf8IsKeptByteForByteAndFoundAgain)
{
    test::TempDir dir;
    const TUserSettings user(dir / "config", "");
    // A name holding a byte that is not valid UTF-8.
    const fs::path latin1 = dir / "music" / "caf\xE9 latin1.mp3";
    writeSong(latin1, test::mp3Fixture("mpeg1-l3-stereo.mp3"));
    const fs::path cat = dir / "music.m3d";
    CliRun r = runCli({"scan", (dir / "music").string(), "-o", cat.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const TReadBack back = readBack(cat);
    // Under the default setting the catalogue stays in the code page and keeps the name's bytes
    // unchanged.
    EXPECT_EQ(back.appId, kAppIdCodePage);
    ASSERT_EQ(back.names.size(), 1u);
    EXPECT_EQ(back.names[0], latin1.string());
    r = runCli({"locate", cat.string()});
    EXPECT_TRUE(contains(r.out, "1 file: 1 present, 0 missing")) << r.out;

    // A UTF-8 catalogue cannot hold it: named and left out.
    writeSong(dir / "music" / (std::string(kChinese) + ".mp3"),
              test::mp3Fixture("mpeg1-l3-stereo.mp3"));
    // A fresh scan without --append, now with a name that needs UTF-8. The catalogue becomes UTF-8
    // and the other name is left out.
    r = runCli({"scan", (dir / "music").string(), "-o", cat.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "its name is not UTF-8, which a UTF-8 catalogue cannot hold; "
                                "left out"))
        << r.err;
    // Only the new file remains.
    EXPECT_EQ(readBack(cat).names.size(), 1u);
}

TEST(CliScanEncoding, LongTitlesAreCutWhereACharacterEnds)
{
    test::TempDir dir;
    const TUserSettings user(dir / "config", "");
    std::string title = "a";
    for (int i = 0; i < 12; ++i) title += kChinese; // 72 more bytes
    writeSong(dir / "music" / "long.mp3",
              test::concat({test::id3v2Tag({test::id3v2Text("TIT2", title)}),
                            test::mp3Fixture("mpeg2-l3-mono.mp3")}));
    const fs::path cat = dir / "music.m3d";
    const CliRun r = runCli({"scan", (dir / "music").string(), "-o", cat.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const TReadBack back = readBack(cat);
    // The characters do not fit Windows-1252, so the catalogue is written in UTF-8.
    EXPECT_EQ(back.appId, kAppIdUtf8);
    ASSERT_EQ(back.titles.size(), 1u);
    // 30 bytes hold "a" and nine characters of three bytes; a tenth would be split.
    EXPECT_EQ(back.titles[0], title.substr(0, 28));
}

TEST(CliScanEncoding, UpdateStoresTheDiscAgainInTheCataloguesEncoding)
{
    test::TempDir dir;
    const TUserSettings user(dir / "config", "windows-1251");
    writeSong(dir / "ru" / (std::string(kCyrillic) + ".mp3"),
              test::mp3Fixture("mpeg1-l3-stereo.mp3"));
    const fs::path cat = dir / "music.m3d";
    ASSERT_EQ(runCli({"scan", (dir / "ru").string(), "-o", cat.string()}).code, 0);
    // The same folder read in the same encoding: nothing changes.
    CliRun r = runCli({"update", cat.string(), (dir / "ru").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "0 new, 0 gone, 0 changed, 1 unchanged")) << r.out;

    // Read as another code page, the same disc is another set of names.
    r = runCli({"update", cat.string(), (dir / "ru").string(), "--dry-run", "--encoding", "utf-8"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "1 new, 1 gone, 0 changed, 0 unchanged")) << r.out;
    // An unknown encoding name is a usage error, code 2.
    r = runCli({"update", cat.string(), (dir / "ru").string(), "--encoding", "nonsense"});
    EXPECT_EQ(r.code, 2);
}

// A title cut to its field is counted, and a year is kept as the tag writes
// it, leading zeros and letters too.
TEST(CliScan, CutTextsAreCountedAndYearsKeepTheirCharacters)
{
    test::TempDir dir;
    fs::create_directories(dir / "music");
    const Bytes audio = test::mp3Fixture("mpeg2-l3-mono.mp3");
    // 39 characters, more than the 30 a title holds.
    const std::string longTitle = "A Title Of Forty Characters, Or Near It";
    const std::pair<const char*, std::vector<Bytes>> files[] = {
        {"1.mp3", {test::id3v2Text("TIT2", longTitle), test::id3v2Text("TDRC", "0042")}},
        {"2.mp3", {test::id3v2Text("TIT2", "Short"), test::id3v2Text("TDRC", "abc")}},
        {"3.mp3", {test::id3v2Text("TIT2", "Dated"), test::id3v2Text("TDRC", "2004-06-01")}},
    };
    for (const auto& [name, frames] : files)
        test::writeAll(dir / "music" / name, test::concat({test::id3v2Tag(frames), audio}));
    const fs::path out = dir / "music.m3d";
    const CliRun r = runCli({"scan", (dir / "music").string(), "-o", out.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "1 tag text was longer than its field and stored cut")) << r.out;
    const json j = dumpJson(out);
    ASSERT_EQ(j["items"].size(), 3u);
    // Cut to its first 30 characters and counted as one cut text in the summary.
    EXPECT_EQ(j["items"][0]["Title"], longTitle.substr(0, 30));
    // The year is kept with its leading zeros, and letters are kept too. A full date keeps only
    // its first four characters.
    EXPECT_EQ(j["items"][0]["Year"], "0042");
    EXPECT_EQ(j["items"][1]["Year"], "abc");
    EXPECT_EQ(j["items"][2]["Year"], "2004");
}
