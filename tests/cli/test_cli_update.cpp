#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include <nlohmann/json.hpp>

#include "cli.h"
#include "support/clirun.h"
#include "support/fakedrives.h"
#include "support/oldentries.h"
#include "support/tagfixtures.h"

using namespace qnlv;
using test::Bytes;
using test::CliRun;
using test::runCli;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

std::size_t headerLength(const Bytes& file)
{
    const std::size_t id = file[10];
    return 10 + 1 + id + 1 + 2 + (file[12 + id] | file[13 + id] << 8);
}

std::vector<Bytes> entriesOf(const Bytes& file)
{
    std::vector<Bytes> entries;
    for (std::size_t at = headerLength(file); at + kRecordSize <= file.size(); at += kRecordSize)
        entries.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                             file.begin() + static_cast<std::ptrdiff_t>(at + kRecordSize));
    return entries;
}

TMPEGAudioRecord recordOf(const Bytes& entry)
{
    TMPEGAudioRecord r;
    recordFromBytes(r, entry.data());
    return r;
}

Bytes checked(Bytes entry)
{
    TMPEGAudioRecord r = recordOf(entry);
    r.Selection = 1;
    return test::recordBytes(r);
}

// A disc of three songs on a CD labelled MUSIC01, its catalogue between two entries of another disc
// (the first one checked), and the songs of the disc then changed: a.mp3
// retagged and touched, b.mp3 removed, d.mp3 added.
struct TChangedDisc {
    test::TempDir dir;
    fs::path disc = dir / "disc";
    fs::path catalogue = dir / "music.m3d";
    test::TScopedFakeDrives drives{{{"/", dtFixed, ""}, {disc, dtCDROM, "MUSIC01"}}};
    Bytes header;
    Bytes before, after; // the other disc's entries
    Bytes original;      // the catalogue's bytes

    TChangedDisc()
    {
        fs::create_directories(disc);
        const Bytes audio = test::mp3Fixture("mpeg1-l3-stereo.mp3");
        test::writeAll(disc / "a.mp3", test::concat({audio, test::id3v1Tag({"A", "Artist"})}));
        test::writeAll(disc / "b.mp3", test::mp3Fixture("mpeg2-l3-mono.mp3"));
        test::writeAll(disc / "c.mp3", test::mp3Fixture("mpeg25-l3-mono.mp3"));
        const CliRun scan = runCli({"scan", disc.string(), "-o", (dir / "disc.m3d").string()});
        EXPECT_EQ(scan.code, 0) << scan.err;
        const Bytes scanned = test::readAll(dir / "disc.m3d");
        header = Bytes(scanned.begin(),
                       scanned.begin() + static_cast<std::ptrdiff_t>(headerLength(scanned)));
        // As other programs may write them: a signature length of 7, and
        // bytes left behind a name; neither is ever tidied up.
        header[0] = 7;
        std::vector<Bytes> entries = entriesOf(scanned);
        EXPECT_EQ(entries.size(), 3u);
        // a.mp3 and c.mp3 checked, b.mp3 not.
        entries[0] = checked(entries[0]);
        entries[2] = checked(entries[2]);
        TMPEGAudioRecord other = test::sampleRecord(1, "OTHER");
        other.Selection = 1;
        std::memset(other.FileName.Chars + other.FileName.Length, '~', 10);
        before = test::recordBytes(other);
        after = test::recordBytes(test::sampleRecord(2, "OTHER"));
        original = test::concat({header, before, entries[0], entries[1], entries[2], after});
        test::writeAll(catalogue, original);

        const auto touched = fs::last_write_time(disc / "a.mp3") + std::chrono::hours(1);
        test::writeAll(disc / "a.mp3", test::concat({audio, test::id3v1Tag({"A live", "Artist"})}));
        fs::last_write_time(disc / "a.mp3", touched);
        fs::remove(disc / "b.mp3");
        test::writeAll(disc / "d.mp3", test::mp3Fixture("mpeg2-l2-mono.mp2"));
    }
};

} // namespace

// The differences of a changed disc, first only shown, then applied: the
// header and the other disc stay byte for byte, the disc's entries stand
// where they stood, in the scan's order, each keeping its check mark.
TEST(CliUpdate, DryRunThenUpdate)
{
    TChangedDisc d;
    CliRun r = runCli({"update", d.catalogue.string(), d.disc.string(), "--dry-run", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json expected = json::parse(R"({
        "new": ["D:\\d.mp3"],
        "gone": ["D:\\b.mp3"],
        "changed": [{"path": "D:\\a.mp3", "changes": ["date", "title"]}],
        "unchanged": 1})");
    EXPECT_EQ(json::parse(r.out), expected) << r.out;
    r = runCli({"update", d.catalogue.string(), d.disc.string(), "--dry-run"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Disc labelled \"MUSIC01\" in D:\\: 1 new, 1 gone, 1 changed, "
                                "1 unchanged\n"
                                "  new      D:\\d.mp3\n"
                                "  gone     D:\\b.mp3\n"
                                "  changed  D:\\a.mp3 (date, title)\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "Dry run")) << r.out;
    EXPECT_EQ(test::readAll(d.catalogue), d.original);

    r = runCli({"update", d.catalogue.string(), d.disc.string(), "--json", "--jobs", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(json::parse(r.out), expected) << r.out;
    const Bytes updated = test::readAll(d.catalogue);
    ASSERT_EQ(updated.size(), d.header.size() + 5 * kRecordSize);
    EXPECT_TRUE(std::equal(d.header.begin(), d.header.end(), updated.begin()));
    const std::vector<Bytes> entries = entriesOf(updated);
    EXPECT_EQ(entries[0], d.before);
    EXPECT_EQ(entries[4], d.after);
    const char* names[] = {"D:\\a.mp3", "D:\\c.mp3", "D:\\d.mp3"};
    const int checks[] = {1, 1, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const TMPEGAudioRecord rec = recordOf(entries[static_cast<std::size_t>(i) + 1]);
        EXPECT_EQ(rec.FileName.str(), names[i]);
        EXPECT_EQ(rec.VolumeLabel.str(), "MUSIC01");
        EXPECT_EQ(rec.Selection.get(), checks[i]);
    }
    EXPECT_EQ(recordOf(entries[1]).Title.str(), "A live");
    EXPECT_EQ(recordOf(entries[1]).FileLength.get(),
              static_cast<std::int32_t>(fs::file_size(d.disc / "a.mp3")));

    // Up to date now: nothing to write.
    const auto written = fs::last_write_time(d.catalogue);
    r = runCli({"update", d.catalogue.string(), d.disc.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "0 new, 0 gone, 0 changed, 3 unchanged")) << r.out;
    EXPECT_TRUE(contains(r.out, "is up to date")) << r.out;
    EXPECT_EQ(test::readAll(d.catalogue), updated);
    EXPECT_EQ(fs::last_write_time(d.catalogue), written);
}

// Each time something is not as update needs it, it says why, exits with 1
// or 2, and the catalogue stays as it was.
TEST(CliUpdate, RefusalsLeaveTheCatalogueAlone)
{
    TChangedDisc d;
    fs::create_directories(d.disc / "Live");
    fs::copy_file(d.disc / "d.mp3", d.disc / "Live" / "e.mp3");
    const fs::path old = d.dir / "old.m3d";
    test::writeAll(old, test::catalogueOf(257, {test::entry257({.label = "MUSIC01"})}));
    const std::string cat = d.catalogue.string();
    const std::string disc = d.disc.string();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {{"update", cat}, 2, "update takes a catalogue and the folder of one disc"},
        {{"update", cat, disc, "--jobs", "0"}, 2, "--jobs"},
        {{"update", cat, disc, "--append"}, 2, "unknown option --append"},
        {{"update", cat, (d.dir / "nowhere").string()}, 1, "no such file or folder"},
        {{"update", cat, disc, "--label", "MUSIC02"},
         1,
         "lists no disc labelled \"MUSIC02\"; 'qnlv-cli scan " + disc + " -o " + cat +
             " --append' adds it"},
        {{"update", cat, (d.disc / "Live").string()},
         1,
         "lists no file of the disc labelled \"MUSIC01\" under D:\\Live"},
        {{"update", old.string(), disc}, 1, "is a catalogue of version 257"},
        {{"update", (d.disc / "a.mp3").string(), disc}, 1, "not a catalogue datafile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ(test::readAll(d.catalogue), d.original);
    }

    // A file that cannot be read this time would lose its entry.
    fs::create_symlink(d.disc / "loop.mp3", d.disc / "loop.mp3");
    CliRun r = runCli({"update", cat, disc});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "1 file or folder could not be read; " + cat + " was not changed"))
        << r.err;
    EXPECT_TRUE(contains(r.out, "2 new, 1 gone, 1 changed, 1 unchanged")) << r.out;
    EXPECT_EQ(test::readAll(d.catalogue), d.original);
    // Nor does a disc that is not there empty the catalogue of its files.
    fs::remove_all(d.disc);
    fs::create_directories(d.disc);
    r = runCli({"update", cat, disc});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "no MPEG audio files found in " + disc)) << r.err;
    EXPECT_TRUE(contains(r.out, "0 new, 3 gone")) << r.out;
    EXPECT_EQ(test::readAll(d.catalogue), d.original);
}
