/*
 * Tests updating one disc's entries in a catalogue. entryChanges compares a listed record with its
 * rescan and returns a mask of ec bits. compareDisc takes the list's items, a TDiscKey of volume
 * label and folder, and the scanned records; it yields the differences and, for each scanned
 * record, the listed item it paired with. applyDiscUpdate and writeUpdatedCatalogue build the new
 * catalogue from that comparison, so the items, scan and comparison passed to them must belong
 * together. discKeyFor makes the key for a scanned folder, and firstListedDisc reports which of
 * several keys a catalogue file already lists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/audiolist.h"
#include "catalogue/discupdate.h"
#include "catalogue/scanner.h"
#include "support/oldentries.h"
#include "support/tagfixtures.h"
#include "util/bytesink.h"

using namespace qnlv;
using test::Bytes;
namespace fs = std::filesystem;

namespace {

// A sample record with the given volume label and its path stored zero-filled, so no leftover
// bytes follow the name.
TMPEGAudioRecord entry(std::string_view label, std::string_view path, int n = 1)
{
    TMPEGAudioRecord r = test::sampleRecord(n, label);
    r.FileName.assignZeroFilled(path);
    return r;
}

void fill(TMPEGAudioList& list, const std::vector<TMPEGAudioRecord>& records)
{
    for (const auto& r : records) list.Add(r);
}

// Stored paths in list order, so a whole order can be compared at once.
std::vector<std::string> paths(const TMPEGAudioList& list)
{
    std::vector<std::string> out;
    for (const TMPEGAudio* item : list.items()) out.push_back(item->Record.FileName.str());
    return out;
}

// Compares all kRecordSize bytes, including those after each text, which field-by-field checks
// would miss.
bool sameBytes(const TMPEGAudioRecord& a, const TMPEGAudioRecord& b)
{
    return std::memcmp(&a, &b, kRecordSize) == 0;
}

} // namespace

// One listed entry against its file scanned again with one thing changed.
TEST(DiscUpdate, WhatCountsAsAChange)
{
    struct Case {
        const char* what;
        std::function<void(TMPEGAudioRecord&)> change;
        // The ec bits the change must set; 0 means none.
        std::uint16_t expected;
    };
    const Case cases[] = {
        {"nothing", [](TMPEGAudioRecord&) {}, 0},
        {"size", [](TMPEGAudioRecord& r) { r.FileLength = r.FileLength + 1; }, ecSize},
        {"duration", [](TMPEGAudioRecord& r) { r.Duration = r.Duration + 1; }, ecDuration},
        {"date", [](TMPEGAudioRecord& r) { r.FileDate = r.FileDate + 2; }, ecDate},
        {"tag kind", [](TMPEGAudioRecord& r) { r.TagMarker.assign("ID3"); }, ecTagKind},
        {"title", [](TMPEGAudioRecord& r) { r.Title.assign("Other"); }, ecTitle},
        {"artist", [](TMPEGAudioRecord& r) { r.Artist.assign("Other"); }, ecArtist},
        {"album", [](TMPEGAudioRecord& r) { r.Album.assign("Other"); }, ecAlbum},
        {"year", [](TMPEGAudioRecord& r) { r.Year.assign("2000"); }, ecYear},
        {"comment", [](TMPEGAudioRecord& r) { r.Comment.assign("Other"); }, ecComment},
        {"genre", [](TMPEGAudioRecord& r) { r.Genre = r.Genre + 1; }, ecGenre},
        {"track", [](TMPEGAudioRecord& r) { r.Track = r.Track + 1; }, ecTrack},
        {"a text cut shorter", [](TMPEGAudioRecord& r) { r.Title.Length = r.Title.Length - 1; },
         ecTitle},
        {"size, date and artist at once",
         [](TMPEGAudioRecord& r) {
             // Three fields changed at once give the OR of their bits.
             r.FileLength = 1;
             r.FileDate = 0;
             r.Artist.assign("");
         },
         ecSize | ecDate | ecArtist},
        // A scan brings no check mark, and a field's bytes after its text
        // are left-overs, not text: neither is a change of the file.
        {"check mark", [](TMPEGAudioRecord& r) { r.Selection = 1; }, 0},
        {"bytes after a text",
         [](TMPEGAudioRecord& r) { std::memset(r.Title.Chars + r.Title.Length, 'x', 3); }, 0},
    };
    // Listed on CD1 with no folder, so the key {"CD1", ""} takes in the whole disc.
    const TMPEGAudioRecord listed = entry("CD1", "D:\\a.mp3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMPEGAudioRecord scanned = listed;
        c.change(scanned);
        // The direct call and compareDisc's Changed entry must give the same mask.
        EXPECT_EQ(entryChanges(listed, scanned), c.expected);

        TMPEGAudioList list;
        list.Add(listed);
        // A one-element span over the local scanned record.
        const TDiscComparison cmp = compareDisc(list.items(), {"CD1", ""}, {&scanned, 1});
        // An entry with no change counts as unchanged; any set bit moves it to Changed, keyed by
        // its stored path.
        EXPECT_EQ(cmp.Differences.Unchanged, c.expected ? 0u : 1u);
        ASSERT_EQ(cmp.Differences.Changed.size(), c.expected ? 1u : 0u);
        if (c.expected) {
            EXPECT_EQ(cmp.Differences.Changed[0].FileName, "D:\\a.mp3");
            EXPECT_EQ(cmp.Differences.Changed[0].Changes, c.expected);
        }
    }
    // One name per set bit, in the order shown.
    EXPECT_EQ(entryChangeNames(ecSize | ecDate | ecArtist),
              (std::vector<std::string_view>{"size", "date", "artist"}));
}

// Which entries are the disc's, and how listed and scanned paths pair up.
TEST(DiscUpdate, DifferencesByStoredPath)
{
    struct Case {
        const char* what;
        TDiscKey disc;
        std::vector<TMPEGAudioRecord> listed;
        std::vector<TMPEGAudioRecord> scanned;
        // Paths found only in the scan (New) and only in the list (Gone).
        std::vector<std::string> expectNew, expectGone;
        // Unchanged pairs, and how many listed entries belong to the disc.
        std::size_t unchanged, listedCount;
    };
    // In the first case the CD2 copies are outside the key, so Listed is 2: a pairs, b is gone and
    // c is new. A path listed twice pairs its first copy and reports the second as gone; a path
    // scanned twice pairs once and reports the second as new. Folder keys match whole path parts,
    // so D:\Rockabilly stays out while D:\Rock\Live is in.
    const Case cases[] = {
        {"new, gone and unchanged; other discs with the same paths stay out",
         {"CD1", ""},
         {entry("CD2", "D:\\a.mp3"), entry("CD1", "D:\\a.mp3"), entry("CD1", "D:\\b.mp3"),
          entry("CD2", "D:\\c.mp3")},
         {entry("CD1", "D:\\c.mp3"), entry("CD1", "D:\\a.mp3")},
         {"D:\\c.mp3"},
         {"D:\\b.mp3"},
         1,
         2},
        {"the label is compared as stored, letter case and all",
         {"cd1", ""},
         {entry("CD1", "D:\\a.mp3")},
         {entry("cd1", "D:\\a.mp3")},
         {"D:\\a.mp3"},
         {},
         0,
         0},
        {"so is the path",
         {"CD1", ""},
         {entry("CD1", "D:\\Music\\A.mp3")},
         {entry("CD1", "D:\\music\\A.mp3")},
         {"D:\\music\\A.mp3"},
         {"D:\\Music\\A.mp3"},
         0,
         1},
        {"a path listed twice pairs once; the second copy is gone",
         {"CD1", ""},
         {entry("CD1", "D:\\x.mp3"), entry("CD1", "D:\\y.mp3"), entry("CD1", "D:\\x.mp3")},
         {entry("CD1", "D:\\x.mp3"), entry("CD1", "D:\\y.mp3")},
         {},
         {"D:\\x.mp3"},
         2,
         3},
        {"a path scanned twice (names that lost letters alike) pairs once",
         {"CD1", ""},
         {entry("CD1", "D:\\?.mp3")},
         {entry("CD1", "D:\\?.mp3"), entry("CD1", "D:\\?.mp3")},
         {"D:\\?.mp3"},
         {},
         1,
         1},
        {"a folder of the disc: its files only, not a sibling named alike",
         {"CD1", "D:\\Rock"},
         {entry("CD1", "D:\\Rock\\1.mp3"), entry("CD1", "D:\\Rockabilly\\2.mp3"),
          entry("CD1", "D:\\Pop\\3.mp3"), entry("CD1", "D:\\Rock\\Live\\4.mp3")},
         {entry("CD1", "D:\\Rock\\1.mp3")},
         {},
         {"D:\\Rock\\Live\\4.mp3"},
         1,
         2},
        {"the disc's root",
         {"CD1", "D:\\"},
         {entry("CD1", "D:\\Rock\\1.mp3"), entry("CD1", "E:\\Rock\\1.mp3")},
         {entry("CD1", "D:\\Rock\\1.mp3")},
         {},
         {},
         1,
         1},
        {"a file given by itself",
         {"", "/home/u/song.mp3"},
         {entry("", "/home/u/song.mp3"), entry("", "/home/u/song.mp3.bak")},
         {entry("", "/home/u/song.mp3")},
         {},
         {},
         1,
         1},
        {"nothing scanned: everything listed is gone",
         {"CD1", ""},
         {entry("CD1", "D:\\a.mp3"), entry("CD1", "D:\\b.mp3")},
         {},
         {},
         {"D:\\a.mp3", "D:\\b.mp3"},
         0,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMPEGAudioList list;
        fill(list, c.listed);
        const TDiscComparison cmp = compareDisc(list.items(), c.disc, c.scanned);
        const TDiscDifferences& d = cmp.Differences;
        EXPECT_EQ(d.New, c.expectNew);
        EXPECT_EQ(d.Gone, c.expectGone);
        EXPECT_TRUE(d.Changed.empty());
        EXPECT_EQ(d.Unchanged, c.unchanged);
        EXPECT_EQ(d.Listed, c.listedCount);
        // Differences count as empty when nothing is new or gone; Changed is empty in every case
        // here.
        EXPECT_EQ(d.empty(), c.expectNew.empty() && c.expectGone.empty());
        // Paired has one slot per scanned record, and any item a slot points at must belong to the
        // disc.
        ASSERT_EQ(cmp.Paired.size(), c.scanned.size());
        for (std::size_t j = 0; j < c.scanned.size(); ++j) {
            if (cmp.Paired[j]) {
                EXPECT_TRUE(c.disc.contains(cmp.Paired[j]->Record));
            }
        }
    }
}

// The updated catalogue: the disc's new entries where its first one stood,
// check marks kept by path as they are when the update is made, and every
// other entry byte for byte, bytes after its texts included.
TEST(DiscUpdate, ApplyKeepsChecksOrderAndOtherDiscs)
{
    // The eight 'j' bytes after the name must survive both updates, since x1 is on another disc.
    TMPEGAudioRecord x1 = entry("X", "D:\\x1.mp3", 1);
    std::memset(x1.FileName.Chars + x1.FileName.Length, 'j', 8); // left-overs a writer would clear
    x1.Selection = 1;
    const TMPEGAudioRecord y1 = entry("Y", "D:\\y1.mp3", 2);
    TMPEGAudioRecord a1 = entry("A", "D:\\a1.mp3", 3);
    TMPEGAudioRecord a2 = entry("A", "D:\\a2.mp3", 4);
    TMPEGAudioRecord a3 = entry("A", "D:\\a3.mp3", 5);
    // a3 is checked in the list, while its rescan below comes unchecked.
    a3.Selection = 1;
    TMPEGAudioList list;
    fill(list, {x1, a1, y1, a2, a3});

    TMPEGAudioRecord a3changed = a3;
    a3changed.Selection = 0;
    a3changed.Title.assign("New title");
    // The scan lists a3 first, then a new a4, then an unchanged a1; a2 is missing.
    const std::vector<TMPEGAudioRecord> scanned = {a3changed, entry("A", "D:\\a4.mp3", 6),
                                                   entry("A", "D:\\a1.mp3", 3)};
    const TDiscComparison cmp = compareDisc(list.items(), {"A", ""}, scanned);
    EXPECT_EQ(cmp.Differences.Changed.size(), 1u);
    EXPECT_EQ(cmp.Differences.Gone, std::vector<std::string>{"D:\\a2.mp3"});
    // Checked after the comparison, as a user may while the differences show.
    list.Items(1).SetSelection(1);

    TMPEGAudioList replaced;
    // Replace drops the disc's listed entries and puts its scanned records, in scan order, where
    // its first listed entry (a1) stood; X and Y keep their places.
    applyDiscUpdate(list.items(), scanned, cmp, TDiscUpdateMode::Replace, replaced);
    EXPECT_EQ(paths(replaced), (std::vector<std::string>{"D:\\x1.mp3", "D:\\a3.mp3", "D:\\a4.mp3",
                                                         "D:\\a1.mp3", "D:\\y1.mp3"}));
    EXPECT_TRUE(sameBytes(replaced.Items(0).Record, x1));
    EXPECT_TRUE(sameBytes(replaced.Items(4).Record, y1));
    EXPECT_EQ(replaced.Items(1).Record.Title.str(), "New title");
    // Check marks come by path from the list as it is now: a3 keeps 1 despite the scan's 0, the
    // new a4 gets 0, and a1 takes the mark set after the comparison.
    EXPECT_EQ(replaced.Items(1).Record.Selection.get(), 1);
    EXPECT_EQ(replaced.Items(2).Record.Selection.get(), 0);
    EXPECT_EQ(replaced.Items(3).Record.Selection.get(), 1);

    TMPEGAudioList beside;
    // AddBeside keeps all five listed entries byte for byte and appends the three scanned ones
    // unchecked, so a1 and a3 appear twice.
    applyDiscUpdate(list.items(), scanned, cmp, TDiscUpdateMode::AddBeside, beside);
    EXPECT_EQ(paths(beside),
              (std::vector<std::string>{"D:\\x1.mp3", "D:\\a1.mp3", "D:\\y1.mp3", "D:\\a2.mp3",
                                        "D:\\a3.mp3", "D:\\a3.mp3", "D:\\a4.mp3", "D:\\a1.mp3"}));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(sameBytes(beside.Items(i).Record, list.Items(i).Record));
    for (int i = 5; i < 8; ++i) EXPECT_EQ(beside.Items(i).Record.Selection.get(), 0);

    // A disc the catalogue does not list yet goes at the end.
    const TMPEGAudioRecord b1 = entry("B", "D:\\b1.mp3");
    // No listed entry has label B, so there is no place to insert and Replace appends at the end.
    const TDiscComparison fresh = compareDisc(list.items(), {"B", ""}, {&b1, 1});
    TMPEGAudioList added;
    applyDiscUpdate(list.items(), {&b1, 1}, fresh, TDiscUpdateMode::Replace, added);
    EXPECT_EQ(added.Count(), 6);
    EXPECT_EQ(added.Items(5).Record.FileName.str(), "D:\\b1.mp3");

    // Written out, the header goes first as given and the records as the list holds them.
    const Bytes header = test::datafileHeader(258, "\x03odd", 1, Bytes(260, 0x5A), 7);
    TMemorySink sink;
    // The records after the header match the Replace result one for one, x1's leftover bytes
    // included.
    ASSERT_TRUE(
        writeUpdatedCatalogue(sink, header, list.items(), scanned, cmp, TDiscUpdateMode::Replace));
    ASSERT_EQ(sink.bytes().size(), header.size() + 5 * kRecordSize);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), sink.bytes().begin()));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::memcmp(sink.bytes().data() + header.size() + i * kRecordSize,
                              &replaced.Items(i).Record, kRecordSize),
                  0)
            << i;
}

// The key found for a folder takes in the records that scanning a file in
// it makes, whatever the settings, and leaves out files next to it.
TEST(DiscUpdate, TheKeyOfAFolderHoldsWhatItsScanStores)
{
    test::TempDir dir;
    const Bytes song = test::mp3Fixture("mpeg1-l3-stereo.mp3");
    for (const char* file : {"cd/Rock/1.mp3", "cd/Rockabilly/2.mp3", "stick/3.mp3",
                             "home/music/4.mp3", "home/music2/5.mp3", "long/6.mp3"}) {
        fs::create_directories((dir / file).parent_path());
        test::writeAll(dir / file, song);
    }
    // Mount point, label and drive type per volume; the root has no label, so folders under it get
    // an empty one.
    const std::vector<TScanVolume> volumes = {{"/", ""},
                                              {dir / "cd", "MUSIC01", dtCDROM},
                                              {dir / "stick", "STICK", dtRemovable},
                                              {dir / "long", "A LABEL OF TWENTY-ONE", dtCDROM}};
    struct Case {
        const char* what;
        const char* folder;
        const char* inside;
        const char* outside; // null: none to try
        std::optional<std::string> label;
        bool relative;
        const char* expectLabel;
    };
    const Case cases[] = {
        {"a labelled disc's root", "cd", "cd/Rock/1.mp3", "stick/3.mp3", {}, false, "MUSIC01"},
        {"a folder of it", "cd/Rock", "cd/Rock/1.mp3", "cd/Rockabilly/2.mp3", {}, false, "MUSIC01"},
        {"a file of it",
         "cd/Rock/1.mp3",
         "cd/Rock/1.mp3",
         "cd/Rockabilly/2.mp3",
         {},
         false,
         "MUSIC01"},
        {"a removable drive", "stick", "stick/3.mp3", "cd/Rock/1.mp3", {}, false, "STICK"},
        {"no label", "home/music", "home/music/4.mp3", "home/music2/5.mp3", {}, false, ""},
        {"--label", "home/music", "home/music/4.mp3", "home/music2/5.mp3", "BACKUP", false,
         "BACKUP"},
        {"a label too long to store",
         "long",
         "long/6.mp3",
         nullptr,
         {},
         false,
         "A LABEL OF TWENTY-ONE"},
        {"relative to the catalogue",
         "cd/Rock",
         "cd/Rock/1.mp3",
         "cd/Rockabilly/2.mp3",
         {},
         true,
         "MUSIC01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScanSettings settings;
        settings.Volumes = volumes;
        settings.Label = c.label;
        // Stored paths become relative to the canonical temporary folder.
        if (c.relative) settings.RelativeTo = fs::canonical(dir.path());
        const TDiscKey key = discKeyFor(dir / c.folder, settings);
        // Labels longer than 20 characters are cut to 20, as the field stores them.
        EXPECT_EQ(key.VolumeLabel, std::string(c.expectLabel).substr(0, 20));
        // The file inside must scan to a record the key contains, and the sibling, when there is
        // one, to a record it does not.
        const TScannedFile in = scanFile(dir / c.inside, settings);
        ASSERT_EQ(in.Outcome, TScanOutcome::Taken);
        EXPECT_TRUE(key.contains(in.Record)) << in.Record.FileName.str() << " in " << key.Folder;
        if (c.outside) {
            const TScannedFile out = scanFile(dir / c.outside, settings);
            ASSERT_EQ(out.Outcome, TScanOutcome::Taken);
            EXPECT_FALSE(key.contains(out.Record)) << out.Record.FileName.str();
        }
    }
}

// Whether a catalogue file lists a disc, read entry by entry, also from an
// older version.
TEST(DiscUpdate, FirstListedDiscInAFile)
{
    test::TempDir dir;
    // The answer is an index into this vector of keys.
    const std::vector<TDiscKey> discs = {{"CD9", ""}, {"CD2", "D:\\Music"}, {"CD1", ""}};
    std::vector<Bytes> entries;
    for (int n = 0; n < 3; ++n)
        entries.push_back(test::recordBytes(test::sampleRecord(n, n == 2 ? "CD2" : "CD3")));
    test::writeAll(dir / "current.m3d", test::catalogueOf(258, entries));
    EXPECT_EQ(firstListedDisc(dir / "current.m3d", discs), std::optional<std::size_t>(1));
    // With CD9 alone, no key matches.
    EXPECT_EQ(firstListedDisc(dir / "current.m3d", std::span(discs).first(1)), std::nullopt);

    // A version-257 file is read entry by entry as well; its CD1 entry matches the third key.
    test::writeAll(dir / "old.m3d", test::catalogueOf(257, {test::entry257({.label = "CD1"})}));
    EXPECT_EQ(firstListedDisc(dir / "old.m3d", discs), std::optional<std::size_t>(2));
    test::writeText(dir / "notes.txt", "no catalogue");
    // A text file and a missing file both give nullopt rather than an error.
    EXPECT_EQ(firstListedDisc(dir / "notes.txt", discs), std::nullopt);
    EXPECT_EQ(firstListedDisc(dir / "missing.m3d", discs), std::nullopt);
}
