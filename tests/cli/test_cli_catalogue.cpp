#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "audio/drives.h"
#include "catalogue/audiolist.h"
#include "cli.h"
#include "support/clirun.h"
#include "support/fakedrives.h"
#include "support/oldentries.h"
#include "support/testfiles.h"

using namespace qnlv;
using test::CliRun;
using test::runCli;
using json = nlohmann::json;
using test::Bytes;

namespace {

Bytes threeEntries()
{
    TMPEGAudioRecord checked = test::sampleRecord(2, "CD2");
    checked.Selection = 1;
    return test::catalogueOf(258,
                             {test::recordBytes(test::sampleRecord(1)), test::recordBytes(checked),
                              test::recordBytes(test::sampleRecord(3))});
}

} // namespace

TEST(CliDump, JsonCarriesHeaderAndEveryField)
{
    test::TempDir dir;
    test::writeAll(dir / "three.m3d", threeEntries());
    const CliRun r = runCli({"dump", (dir / "three.m3d").string(), "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["result"], 0);
    EXPECT_EQ(j["version"], 258);
    EXPECT_EQ(j["appId"], "07514e4c56312e36");
    EXPECT_EQ(j["appIdText"], "QNLV1.6");
    EXPECT_EQ(j["headerKind"], 1);
    EXPECT_EQ(j["headerKindName"], "Catalogue");
    EXPECT_EQ(j["headerSize"], 250);
    EXPECT_EQ(j["header"]["Title"], "My Title");
    EXPECT_EQ(j["header"]["Name"], "Owner");
    ASSERT_EQ(j["items"].size(), 3u);
    const json& item = j["items"][1];
    EXPECT_EQ(item["Title"], "Title 2");
    EXPECT_EQ(item["VolumeLabel"], "CD2");
    EXPECT_EQ(item["Selection"], 1);
    EXPECT_EQ(item["SampleRate"], 44100);
    EXPECT_EQ(item["FileName"], "D:\\Music\\Song 2.mp3");
    EXPECT_EQ(item["Reserved"], "02" + std::string(88, '0'));
    EXPECT_EQ(item["layerText"], "III");
    EXPECT_EQ(item["modeText"], "Joint-Stereo");
    EXPECT_EQ(item["genreText"], "Country");
    EXPECT_EQ(item["valid"], true);
    EXPECT_EQ(item.size(), 34u); // 28 record fields and six derived ones
}

TEST(CliDump, DefaultsAndTextConversion)
{
    test::TempDir dir;
    TMPEGAudioRecord r = test::sampleRecord(1);
    r.Artist.assign("");
    r.Title.assign("Caf\xE9");
    test::writeAll(dir / "one.m3d",
                   test::catalogueOf(258, {test::recordBytes(r)}, 2, Bytes(204, 0)));
    const CliRun run = runCli({"dump", (dir / "one.m3d").string(), "--json"});
    ASSERT_EQ(run.code, 0);
    const json j = json::parse(run.out);
    EXPECT_EQ(j["headerKindName"], "Order form");
    EXPECT_FALSE(j["header"].contains("Title"));
    EXPECT_EQ(j["items"][0]["artist"], "Unknown Artist");
    EXPECT_EQ(j["items"][0]["Title"], "Caf\xC3\xA9");
}

TEST(CliDump, FailuresNameTheFileAndKeepWhatWasReached)
{
    test::TempDir dir;
    Bytes damaged = threeEntries();
    damaged.push_back(0);
    test::writeAll(dir / "damaged.m3d", damaged);
    test::writeText(dir / "text.m3d", "just some text, long enough");

    CliRun r = runCli({"dump", (dir / "damaged.m3d").string(), "--json"});
    EXPECT_EQ(r.code, 1);
    json j = json::parse(r.out);
    EXPECT_EQ(j["result"], -3);
    EXPECT_EQ(j["headerKind"], 1); // the header was read before the size check
    // What the file still holds is shown, and the damage said.
    EXPECT_EQ(j["items"].size(), 3u);
    EXPECT_NE(r.err.find("damaged.m3d is damaged"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the 3 whole entries before it are shown"), std::string::npos) << r.err;

    r = runCli({"dump", (dir / "text.m3d").string(), "--json"});
    EXPECT_EQ(r.code, 1);
    j = json::parse(r.out);
    EXPECT_TRUE(j["version"].is_null());
    EXPECT_TRUE(j["appId"].is_null());
    EXPECT_TRUE(j["header"].is_null());
    EXPECT_NE(r.err.find("is not a catalogue datafile"), std::string::npos) << r.err;
}

// The document is written entry by entry; it must be exactly what nlohmann's
// dump(2) makes of it, which parsing it and dumping it again shows. The texts
// hold every byte value, so every escape and every Windows-1252 character is
// in it, and the empty artist and title take the defaults.
TEST(CliDump, JsonIsWrittenAsNlohmannWritesIt)
{
    test::TempDir dir;
    std::string every;
    for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
    TMPEGAudioRecord texts = test::sampleRecord(1);
    texts.Title.assign(every.substr(0, 30));
    texts.Artist.assign(every.substr(30, 30));
    texts.Album.assign(every.substr(127, 30));
    texts.Comment.assign(every.substr(157, 30));
    texts.FileName.assign(every);
    texts.VolumeLabel.assign("\"\\/\x7F\x81\x8D\x8F\x90\x9D");
    TMPEGAudioRecord defaults = test::sampleRecord(2);
    defaults.Artist.assign("");
    defaults.Title.assign("");
    defaults.Genre = 200;
    defaults.FileLength = -5;
    // A name that is not UTF-8 comes out with a replacement character.
    const auto file = dir / "name\xFF.m3d";
    test::writeAll(file,
                   test::catalogueOf(258, {test::recordBytes(texts), test::recordBytes(defaults),
                                           test::recordBytes(test::sampleRecord(3))}));
    const CliRun r = runCli({"dump", file.string(), "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(j.dump(2) + "\n", r.out);
    const std::string name = j["items"][0]["FileName"];
    EXPECT_EQ(name.substr(0, 3), "\x01\x02\x03");
    EXPECT_NE(name.find("~\x7F\xE2\x82\xAC\xC2\x81"), std::string::npos); // 0x7E..0x81
    EXPECT_EQ(name.substr(name.size() - 2), "\xC3\xBF");
    EXPECT_EQ(j["items"][1]["artist"], "Unknown Artist");
    EXPECT_EQ(j["items"][1]["FileLength"], -5);
    EXPECT_EQ(j["file"], (dir / "name\xEF\xBF\xBD.m3d").string());
}

// Whatever is wrong with the file, the output is one valid JSON document with
// what the reader reached.
TEST(CliDump, JsonOfDamagedFilesIsValid)
{
    test::TempDir dir;
    const Bytes full = threeEntries();
    const Bytes inHeader(full.begin(), full.begin() + 100);
    const Bytes inAppId(full.begin(), full.begin() + 14);
    Bytes plusOne = full;
    plusOne.push_back(0);
    const Bytes unknownVersion =
        test::catalogueOf(0x0103, {test::recordBytes(test::sampleRecord(1))});
    const Bytes cutInEntry(full.begin(), full.end() - 100);
    const struct {
        const char* name;
        Bytes bytes;
        bool headerReached;
        std::size_t items; // whole entries before the damage
    } cases[] = {
        {"one byte more", plusOne, true, 3},
        {"cut inside the last entry", cutInEntry, true, 2},
        {"ends inside the header block", inHeader, false, 0},
        {"ends inside the identifier", inAppId, false, 0},
        {"unknown version with an entry", unknownVersion, true, 0},
        {"empty", {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / (std::string(c.name) + ".m3d");
        test::writeAll(file, c.bytes);
        const CliRun r = runCli({"dump", file.string(), "--json"});
        EXPECT_EQ(r.code, 1);
        EXPECT_FALSE(r.err.empty());
        ASSERT_TRUE(json::accept(r.out)) << r.out;
        const auto j = nlohmann::ordered_json::parse(r.out);
        EXPECT_EQ(j.dump(2) + "\n", r.out);
        EXPECT_TRUE(j["items"].is_array());
        EXPECT_EQ(j["items"].size(), c.items);
        EXPECT_EQ(j["headerData"].is_string(), c.headerReached);
    }
}

TEST(CliDecode, FrameHeader)
{
    CliRun r = runCli({"decode", "FFFB9064", "--length", "16000", "--json"});
    ASSERT_EQ(r.code, 0);
    const json j = json::parse(r.out);
    EXPECT_EQ(j["valid"], true);
    EXPECT_EQ(j["Version"], 1);
    EXPECT_EQ(j["Layer"], 3);
    EXPECT_EQ(j["BitRate"], 128);
    EXPECT_EQ(j["SampleRate"], 44100);
    EXPECT_EQ(j["FrameLength"], 417);
    EXPECT_EQ(j["Duration"], 1);
    EXPECT_EQ(j["ErrorProtection"], 1);

    r = runCli({"decode", "ffeb9064", "--length", "16000"});
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("valid            no"), std::string::npos) << r.out;
    EXPECT_EQ(runCli({"decode", "FFFB9064"}).code, 2);
    EXPECT_EQ(runCli({"decode", "XYZ", "--length", "1"}).code, 2);
}

// Every entry version survives convert: the output is the current version and
// reads back as the same records the old file gives.
TEST(CliConvert, RoundTripOfEveryEntryVersion)
{
    test::TempDir dir;
    test::OldEntry a, b;
    b.kHz = 22.05;
    b.label = "OTHER";
    const std::pair<int, Bytes> inputs[] = {
        {256, test::catalogueOf(256, {test::entry256(a), test::entry256(b)})},
        {257, test::catalogueOf(257, {test::entry257(a), test::entry257(b)})},
        {258, threeEntries()},
    };
    for (const auto& [version, bytes] : inputs) {
        SCOPED_TRACE(version);
        const auto in = dir / ("v" + std::to_string(version) + ".m3d");
        const auto out = dir / ("v" + std::to_string(version) + "-new.m3d");
        test::writeAll(in, bytes);
        const CliRun r = runCli({"convert", in.string(), out.string()});
        ASSERT_EQ(r.code, 0) << r.err;

        TMPEGAudioList original, converted;
        TDatafileHeader h1, h2;
        ASSERT_EQ(original.ReadDatafile(in, h1), 0);
        ASSERT_EQ(converted.ReadDatafile(out, h2), 0);
        EXPECT_EQ(h2.Version, 258);
        EXPECT_EQ(h2.AppId, h1.AppId);
        EXPECT_EQ(h2.HeaderKind, h1.HeaderKind);
        EXPECT_EQ(h2.HeaderData, h1.HeaderData);
        ASSERT_EQ(converted.Count(), original.Count());
        for (int i = 0; i < original.Count(); ++i)
            EXPECT_EQ(
                std::memcmp(&converted.Items(i).Record, &original.Items(i).Record, kRecordSize), 0)
                << i;
        if (version == 258) {
            EXPECT_EQ(test::readAll(out), bytes);
        }
    }
}

TEST(CliPlaylist, CheckedOnlyAndRelative)
{
    test::TempDir dir;
    TMPEGAudioList list;
    TMPEGAudioRecord a = test::sampleRecord(1), b = test::sampleRecord(2),
                     c = test::sampleRecord(3);
    a.FileName.assign(dir.path().string() + "/a.mp3");
    a.Selection = 1;
    c.FileName.assign("E:\\c.mp3");
    c.Selection = 1;
    for (const auto& r : {a, b, c}) list.Add(r);
    ASSERT_EQ(list.WriteDatafile(dir / "in.m3d", false, false, false, false, "", 0, 0, {}), 0);

    const CliRun r = runCli({"playlist", (dir / "in.m3d").string(), (dir / "out.m3u").string(),
                             "--checked-only", "--relative"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "2 entries written to " + (dir / "out.m3u").string() + "\n");
    const Bytes text = test::readAll(dir / "out.m3u");
    EXPECT_EQ(std::string(text.begin(), text.end()), "a.mp3\r\nE:\\c.mp3\r\n");

    const CliRun bad =
        runCli({"playlist", (dir / "in.m3d").string(), (dir / "no" / "such" / "out.m3u").string()});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("cannot write"), std::string::npos);
    EXPECT_NE(bad.err.find("No such file or directory"), std::string::npos) << bad.err;
}

// --here: what a player on this computer opens, with the other options of
// playlist; the discs that are not mounted are named, and a run that finds
// no file at all fails and leaves the old playlist.
TEST(CliPlaylist, HereWritesTheFilesWhereTheyAreNow)
{
    test::TempDir dir;
    test::TScopedFakeDrives drives({{dir / "F", dtCDROM, "MUSIC01"}});
    std::filesystem::create_directories(dir / "F/Music");
    std::filesystem::create_directories(dir / "Cat/Sub");
    test::writeText(dir / "F/Music/a.mp3", "audio");
    test::writeText(dir / "Cat/Sub/c\xC3\xA9.mp3", "audio");
    TMPEGAudioList list;
    const auto add = [&](const std::string& path, const char* label, bool checked) {
        TMPEGAudioRecord r = test::sampleRecord(list.Count() + 1, label);
        r.FileName.assign(path);
        r.Selection = checked ? 1 : 0;
        list.Add(r);
    };
    add("D:\\Music\\a.mp3", "MUSIC01", true);
    add("D:\\Music\\b.mp3", "MUSIC02", true);
    add("Sub\\c\xE9.mp3", "", false);
    add("E:\\d.mp3", "MUSIC02", false);
    const std::string in = (dir / "Cat/in.m3d").string();
    ASSERT_EQ(list.WriteDatafile(in, false, false, false, false, "", 0, 0, {}), 0);
    const std::string out = (dir / "Cat/here.m3u8").string();
    const auto text = [&] {
        const Bytes b = test::readAll(out);
        return std::string(b.begin(), b.end());
    };

    CliRun r = runCli({"playlist", in, out, "--here", "--relative"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "2 entries written to " + out + "\n");
    EXPECT_EQ(r.err, "qnlv-cli: 2 files are on discs that are not mounted: MUSIC02 (2).\n");
    EXPECT_EQ(text(), "#EXTM3U\n"
                      "#EXTINF:250,Artist 1 - Title 1\n" +
                          (dir / "F/Music/a.mp3").string() +
                          "\n"
                          "#EXTINF:250,Artist 3 - Title 3\n"
                          "Sub/c\xC3\xA9.mp3\n");

    r = runCli({"playlist", in, out, "--here", "--checked-only", "--append"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "qnlv-cli: 1 file is on a disc that is not mounted: MUSIC02 (1).\n");
    EXPECT_TRUE(text().ends_with("Sub/c\xC3\xA9.mp3\n#EXTINF:250,Artist 1 - Title 1\n" +
                                 (dir / "F/Music/a.mp3").string() + "\n"))
        << text();

    const std::string before = text();
    drives.fake().drives.clear();
    r = runCli({"playlist", in, out, "--here", "--checked-only"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qnlv-cli: 2 files are on discs that are not mounted: MUSIC01 (1), MUSIC02 "
                     "(1).\nqnlv-cli: nothing written to " +
                         out + ": no file of these entries is on this computer\n");
    EXPECT_EQ(text(), before);

    // convert has no such option.
    EXPECT_EQ(runCli({"convert", in, (dir / "x.m3d").string(), "--here"}).code, 2);

    // A playlist in the catalogue's code page with CR LF takes no UTF-8 lines.
    const std::string plain = (dir / "Cat/plain.m3u").string();
    ASSERT_EQ(runCli({"playlist", in, plain}).code, 0);
    const Bytes plainBefore = test::readAll(plain);
    drives.fake().drives.push_back({dir / "F", dtCDROM, "MUSIC01"});
    r = runCli({"playlist", in, plain, "--here", "--append"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no #EXTM3U first"), std::string::npos) << r.err;
    EXPECT_EQ(test::readAll(plain), plainBefore);
}

// Another user's link in a shared folder such as /tmp does not lead a run as
// root to a file of root's: the command stops and says why.
TEST(CliPlaylist, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed)
{
    if (geteuid() != 0) GTEST_SKIP() << "making a link of another owner needs root";
    test::TempDir dir;
    test::writeAll(dir / "in.m3d", threeEntries());
    const auto victim = dir / ".bashrc";
    test::writeText(victim, "safe\n");
    const auto shared = dir / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string out = (shared / "out.m3u8").string();
    std::filesystem::create_symlink(victim, out);
    ASSERT_EQ(lchown(out.c_str(), 65534, 65534), 0);

    const CliRun r = runCli({"playlist", (dir / "in.m3d").string(), out, "--here"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "qnlv-cli: cannot write " + out +
                         ": is a link another user made in a shared folder; not followed\n");
    EXPECT_EQ(test::readAll(victim), (Bytes{'s', 'a', 'f', 'e', '\n'}));
}

// A catalogue from someone else cannot smuggle lines into a playlist or its
// reader's own files into a player's queue: an entry whose path would break
// the .m3u's lines is left out and named; --here takes regular files of the
// catalogue's own folder or where the paths say, nothing the kernel makes up.
TEST(CliPlaylist, EntriesThatNameNoFileOrNoRegularOneAreLeftOutAndNamed)
{
    test::TempDir dir;
    test::TScopedFakeDrives drives;
    std::filesystem::create_directories(dir / "Cat");
    test::writeText(dir / "Cat/song.mp3", "audio");
    TMPEGAudioList list;
    for (const std::string& path :
         {std::string("song.mp3"),
          std::string("C:\\Music\\a.mp3\r\nhttp://evil.example/x.mp3\r\n/etc/passwd"),
          std::string("/dev/zero"), std::string("/proc/self/environ"),
          std::string("..\\..\\..\\..\\etc\\passwd")}) {
        TMPEGAudioRecord r = test::sampleRecord(list.Count() + 1, "");
        r.FileName.assign(path);
        list.Add(r);
    }
    const std::string in = (dir / "Cat/in.m3d").string();
    ASSERT_EQ(list.WriteDatafile(in, false, false, false, false, "", 0, 0, {}), 0);
    const std::string out = (dir / "out.m3u").string();

    CliRun r = runCli({"playlist", in, out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "4 entries written to " + out + "\n");
    EXPECT_EQ(r.err, "qnlv-cli: left out C:\\Music\\a.mp3\\x0D\\x0Ahttp://evil.example/"
                     "x.mp3\\x0D\\x0A/etc/passwd: its path holds a control character\n");
    const Bytes written = test::readAll(out);
    EXPECT_EQ(std::string(written.begin(), written.end()),
              "song.mp3\r\n/dev/zero\r\n/proc/self/environ\r\n..\\..\\..\\..\\etc\\passwd\r\n");

    r = runCli({"playlist", in, out, "--here"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1 entry written to " + out + "\n");
    const Bytes here = test::readAll(out);
    EXPECT_EQ(std::string(here.begin(), here.end()),
              "#EXTM3U\n#EXTINF:250,Artist 1 - Title 1\n" + (dir / "Cat/song.mp3").string() + "\n");
    EXPECT_EQ(r.err, "qnlv-cli: 2 files are on discs that are not mounted: (no label) (2).\n"
                     "qnlv-cli: 2 files were left out, among them one whose path holds a control "
                     "character: C:\\Music\\a.mp3\\x0D\\x0Ahttp://evil.example/x.mp3\\x0D\\x0A/"
                     "etc/passwd.\n");
}

// Only regular files are read: a folder, a FIFO nobody writes to and a device
// are refused at once, each with its own reason, by every command that reads
// a catalogue. A FIFO used to block the command forever; the alarm turns such
// a hang into a failure.
TEST(CliInputs, OnlyRegularFilesAreReadAndTheReasonIsNamed)
{
    test::TempDir dir;
    const auto fifo = dir / "pipe.m3d";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "folder.m3d");
    const auto locked = dir / "locked.m3d";
    test::writeAll(locked, test::datafileHeader(258, test::kViewerAppId, 0, {}));
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    struct Case {
        std::string file;
        const char* reason;
    };
    std::vector<Case> cases = {{(dir / "folder.m3d").string(), "is a directory"},
                               {fifo.string(), "is not a regular file"},
                               {"/dev/null", "is not a regular file"}};
    // The superuser reads whatever the permissions say.
    if (geteuid() != 0) cases.push_back({locked.string(), "permission denied"});
    alarm(30);
    for (const auto& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"dump", c.file},
              {"dump", c.file, "--json"},
              {"locate", c.file},
              {"expand", c.file, "%T%"},
              {"convert", c.file, (dir / "out.m3d").string()},
              {"playlist", c.file, (dir / "out.m3u").string()}}) {
            SCOPED_TRACE(args[0] + " " + c.file);
            const CliRun r = runCli(args);
            EXPECT_EQ(r.code, 1);
            EXPECT_NE(r.err.find("cannot read " + c.file + ": " + c.reason + "\n"),
                      std::string::npos)
                << r.err;
        }
    }
    alarm(0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.m3d"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.m3u"));
}

// A catalogue's texts reach the terminal without acting on it: control
// characters in tables and in locate's lines are written out, JSON escapes
// them by its own rules, and a template's output is the template's business.
TEST(CliOutput, ControlCharactersAreShownNotSentToTheTerminal)
{
    test::TempDir dir;
    TMPEGAudioRecord r = test::sampleRecord(1, "L\x07");
    r.Title.assign("a\x1b[2Jb");
    r.FileName.assign("D:\\x\ny\x81.mp3"); // 0x81 is the C1 control U+0081
    TMPEGAudioRecord plain = test::sampleRecord(2, "L\x07");
    plain.FileName.assign("D:\\x\x81.mp3");
    const auto file = (dir / "ctl.m3d").string();
    test::writeAll(file, test::catalogueOf(258, {test::recordBytes(r), test::recordBytes(plain)}));

    const CliRun table = runCli({"dump", file});
    ASSERT_EQ(table.code, 0) << table.err;
    EXPECT_NE(table.out.find("a\\x1B[2Jb"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("D:\\x\\x0Ay\\x81.mp3\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("L\\x07"), std::string::npos) << table.out;
    const CliRun located = runCli({"locate", file});
    EXPECT_NE(located.out.find("invalid  D:\\x\\x0Ay\\x81.mp3: its path holds a control "
                               "character\n"),
              std::string::npos)
        << located.out;
    EXPECT_NE(located.out.find("missing  D:\\x\\x81.mp3\n"), std::string::npos) << located.out;
    EXPECT_NE(located.out.find("\nL\\x07 "), std::string::npos) << located.out;
    for (const CliRun* run : {&table, &located})
        for (const char c : run->out)
            EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);

    const json j = json::parse(runCli({"dump", file, "--json"}).out);
    EXPECT_EQ(j["items"][0]["Title"], "a\x1b[2Jb");
    EXPECT_EQ(j["items"][0]["FileName"], "D:\\x\ny\xc2\x81.mp3");
    EXPECT_EQ(runCli({"expand", file, "%T,T%"}).out, "a\x1b[2Jb\nTitle 2\n");
}

// Entries go only where they can be read back: a catalogue is appended to
// only when it is one of the version written, a playlist never to a
// catalogue; a refused target is left exactly as it was.
TEST(CliWrite, AppendRefusesTargetsOfAnotherKind)
{
    test::TempDir dir;
    const auto in = (dir / "in.m3d").string();
    test::writeAll(in, threeEntries());
    const auto text = dir / "notes.txt";
    test::writeText(text, "my notes\n");
    const auto old = dir / "old.m3d";
    test::writeAll(old, test::catalogueOf(257, {}));
    struct Case {
        const char* command;
        std::filesystem::path target;
        const char* says;
    };
    const Case refused[] = {
        {"convert", text, "is not a catalogue datafile"},
        {"convert", old, "is a catalogue of version 257"},
        {"playlist", in, "it is a catalogue datafile, not a playlist"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.command) + " " + c.target.string());
        const auto before = test::readAll(c.target);
        const CliRun r = runCli({c.command, in, c.target.string(), "--append"});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(test::readAll(c.target), before);
    }
    // Any text file takes playlist lines.
    EXPECT_EQ(runCli({"playlist", in, text.string(), "--append"}).code, 0);
    const auto appended = test::readAll(text);
    const std::string after(appended.begin(), appended.end());
    EXPECT_EQ(after.rfind("my notes\n", 0), 0u) << after;
    EXPECT_NE(after.find("Song 3.mp3"), std::string::npos) << after;
}

// An output that is the command's own input, under whatever name, is refused
// before anything is read or written.
TEST(CliOutput, NeverWritesOverItsOwnInput)
{
    namespace fs = std::filesystem;
    test::TempDir dir;
    const fs::path cat = dir / "cat.m3d";
    test::writeAll(cat, threeEntries());
    fs::create_symlink(cat, dir / "link.m3d");
    fs::create_hard_link(cat, dir / "hard.m3d");
    fs::create_directories(dir / "sub");
    const std::string in = cat.string();
    const std::vector<std::vector<std::string>> cases = {
        {"playlist", in, in},
        {"playlist", in, in, "--here"},
        {"playlist", in, (dir / "sub" / ".." / "cat.m3d").string(), "--here"},
        {"convert", in, in},
        {"convert", in, (dir / "link.m3d").string(), "--valid-only"},
        {"convert", (dir / "hard.m3d").string(), in, "--checked-only"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[2] + (args.size() > 3 ? " " + args[3] : ""));
        const CliRun r = runCli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("it is the input"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(test::readAll(cat), threeEntries());
    }
    // A catalogue converted into a new file is still written.
    EXPECT_EQ(runCli({"convert", in, (dir / "sub" / "cat.m3d").string()}).code, 0);
}

// Each row's title starts in the same column however its artist is shown: an
// escaped control character is four characters wide, a Cyrillic letter one.
TEST(CliDump, TableColumnsStayInLineAfterEscapesAndOtherScripts)
{
    test::TempDir dir;
    const std::string file = (dir / "three.m3d").string();
    std::vector<Bytes> entries;
    for (const char* artist : {"Plain", "Esc\x1B" "ape", "\xCA\xE8\xED\xEE"}) {
        TMPEGAudioRecord r = test::sampleRecord(0);
        r.Artist.assign(artist);
        r.Title.assign("TITLE");
        entries.push_back(test::recordBytes(r));
    }
    test::writeAll(file, test::catalogueOf(258, entries));
    const CliRun r = runCli({"dump", file, "--encoding", "windows-1251"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::size_t> columns;
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("TITLE");
        if (at == std::string::npos) continue;
        columns.push_back(characterCount(TTextEncoding(TEncodingId::Utf8), line.substr(0, at)));
    }
    ASSERT_EQ(columns.size(), 3u) << r.out;
    EXPECT_EQ(columns[0], columns[1]) << r.out;
    EXPECT_EQ(columns[0], columns[2]) << r.out;
    EXPECT_NE(r.out.find("Кино"), std::string::npos);
}
