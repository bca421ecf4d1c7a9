/*
 * Tests reading and writing of catalogue files through TMPEGAudioList. ReadDatafile fills a
 * TDatafileHeader field by field as it reads, then adds entries after the items already in the
 * list. It answers 0 on success, -1 when the bytes cannot be read as a catalogue or end early, -2
 * when the progress callback cancels, and -3 when the bytes after the header are not a whole
 * number of entries; ReadDamagedDatafile differs only in that last case. WriteDatafile's four
 * flags, as these tests use them, are append, paths relative to the target's folder, valid entries
 * only and checked entries only; the identifier, header kind, block size and block follow.
 * In-memory sources and sinks, temporary folders, resource limits and a forked child reach
 * failures a real disk rarely gives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "support/memlimit.h"
#include "support/oldentries.h"
#include "support/testfiles.h"
#include "util/bytes.h"
#include "util/bytesource.h"
#include "util/datetime.h"
#include "util/pending.h"

using namespace qnlv;
using test::Bytes;
using test::catalogueOf;
using test::contact;
using test::dateOf;
using test::entry256;
using test::entry257;
using test::OldEntry;
using test::real48;

namespace {

Bytes threeEntryCatalogue()
{
    // Version 258 with sample records numbered 1 to 3, which is why the tests below compare item i
    // with sampleRecord(i + 1).
    return catalogueOf(258, {test::recordBytes(test::sampleRecord(1)),
                             test::recordBytes(test::sampleRecord(2)),
                             test::recordBytes(test::sampleRecord(3))});
}

// Reads from memory under a made-up name, so the result depends only on the bytes and never on a
// file system.
int readBytes(TMPEGAudioList& list, const Bytes& bytes, TDatafileHeader& h)
{
    TMemoryByteSource src(bytes);
    return list.ReadDatafile(src, "mem.m3d", h);
}

// Unlike threeEntryCatalogue, numbers the records from 0, so item k of a list read from it matches
// sampleRecord(k).
Bytes catalogueOfSamples(int entries)
{
    std::vector<Bytes> records;
    for (int i = 0; i < entries; ++i) records.push_back(test::recordBytes(test::sampleRecord(i)));
    return catalogueOf(258, records);
}

// Bytes behind a size that promises more than they hold: a file that shrank
// while it was read, or one that claims more entries than memory takes.
class TPromisingByteSource final : public TByteSource {
public:
    // m_size is set to the promised size, not the byte count, so the reader expects entries that
    // never arrive; the first window already shows every byte held.
    TPromisingByteSource(const Bytes& bytes, std::uint64_t promisedSize) : m_bytes(bytes)
    {
        m_size = promisedSize;
        setWindow(0, m_bytes.data(), m_bytes.size());
    }

protected:
    // Each refill starts at pos and runs to the end of the held bytes; past them it answers false,
    // which the reader takes as the source ending early.
    bool fill(std::uint64_t pos) override
    {
        if (pos >= m_bytes.size()) return false;
        setWindow(pos, m_bytes.data() + pos, m_bytes.size() - pos);
        return true;
    }

private:
    // Held by reference, so the Bytes passed in must outlive the source.
    const Bytes& m_bytes;
};

// Counts calls of the pending-messages hook; the hook is a captureless lambda, so the counter
// lives at namespace scope.
int g_pendingCalls = 0;

} // namespace

TEST(ReadDatafile, ThreeEntriesOfTheCurrentVersion)
{
    const Bytes file = threeEntryCatalogue();
    // Pins the sample layout, the header with its 250-byte kind-1 block plus three records, so a
    // change to either size shows up here before any other assertion.
    ASSERT_EQ(file.size(), 1748u);
    test::TempDir dir;
    test::writeAll(dir / "three.m3d", file);

    TMPEGAudioList list;
    std::vector<std::pair<int, int>> reports;
    // Records each (index, total) pair; returning true lets the read go on.
    list.OnLoadProgress = [&](const TMPEGAudio&, const std::string&, int index, int total) {
        reports.emplace_back(index, total);
        return true;
    };
    TDatafileHeader h;
    ASSERT_EQ(list.ReadDatafile(dir / "three.m3d", h), 0);
    EXPECT_EQ(h.Version, 258);
    EXPECT_EQ(*h.AppId, test::kViewerAppId);
    EXPECT_EQ(h.HeaderKind, 1);
    EXPECT_EQ(h.HeaderSize, 250);
    EXPECT_EQ(parseOwnerBlock(*h.HeaderData).Title, "My Title");
    ASSERT_EQ(list.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TMPEGAudioRecord expected = test::sampleRecord(i + 1);
        EXPECT_EQ(std::memcmp(&list.Items(i).Record, &expected, kRecordSize), 0) << i;
    }
    // Indices are 1-based, each entry is reported once, and the total is already 3 at the first
    // report.
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    // Handed out in windows of any size, as a file's buffer refills, the same.
    for (const std::size_t window : {std::size_t{1}, std::size_t{7}, std::size_t{256}}) {
        SCOPED_TRACE(window);
        // A 1-byte window forces a refill inside every field, so a reader that expected a field to
        // sit within one window fails here.
        TMemoryByteSource src(file, window);
        TMPEGAudioList again;
        TDatafileHeader h2;
        ASSERT_EQ(again.ReadDatafile(src, "three.m3d", h2), 0);
        EXPECT_EQ(*h2.HeaderData, *h.HeaderData);
        ASSERT_EQ(again.Count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::memcmp(&again.Items(i).Record, &list.Items(i).Record, kRecordSize), 0);
    }
}

TEST(ReadDatafile, ResultCodesOfDamagedFiles)
{
    Bytes plusOne = threeEntryCatalogue();
    plusOne.push_back(0);
    Bytes smallSig = threeEntryCatalogue();
    // Bytes 1 to 7 are overwritten with the lower-case spelling; the reader compares exactly and
    // stops before the header.
    std::memcpy(smallSig.data() + 1, "mp3data", 7);
    Bytes sevenSig = threeEntryCatalogue();
    // Byte 0 holds the signature length: with 7 the file still reads in full, while 6 below is
    // refused.
    sevenSig[0] = 7;
    Bytes sixSig = threeEntryCatalogue();
    sixSig[0] = 6;
    const Bytes full = threeEntryCatalogue();
    // 100 bytes end inside the header block and 14 end inside the identifier; in neither case is
    // HeaderData filled.
    const Bytes inHeader(full.begin(), full.begin() + 100);
    const Bytes inAppId(full.begin(), full.begin() + 14);
    // Version 0x0103 is unknown: with an entry after the header the read answers -1, with none it
    // answers 0, and in both cases the header block is already filled.
    const Bytes unknownWithEntry = catalogueOf(0x0103, {test::recordBytes(test::sampleRecord(1))});
    const Bytes unknownHeaderOnly = catalogueOf(0x0103, {});
    const Bytes headerOnly = catalogueOf(258, {});
    const Bytes empty;

    struct Case {
        const char* name;
        const Bytes& bytes;
        int result;
        int count;
        // Whether HeaderData was set, showing how far the reader got before it stopped.
        bool headerReached;
    } cases[] = {
        {"one byte more", plusOne, -3, 0, true},
        {"signature in small letters", smallSig, -1, 0, false},
        {"signature length 7", sevenSig, 0, 3, true},
        {"signature length 6", sixSig, -1, 0, false},
        {"ends inside the header block", inHeader, -1, 0, false},
        {"ends inside the identifier", inAppId, -1, 0, false},
        {"unknown version with an entry", unknownWithEntry, -1, 0, true},
        {"unknown version, header only", unknownHeaderOnly, 0, 0, true},
        {"header only", headerOnly, 0, 0, true},
        {"empty", empty, -1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMPEGAudioList list;
        TDatafileHeader h;
        EXPECT_EQ(readBytes(list, c.bytes, h), c.result);
        EXPECT_EQ(list.Count(), c.count);
        EXPECT_EQ(h.HeaderData.has_value(), c.headerReached);
    }
}

// The damaged reader differs only where the size is no whole number of
// entries: there it keeps the whole entries before the damage, in order, and
// still answers -3.
TEST(ReadDatafile, TheDamagedReaderKeepsTheWholeEntriesBeforeTheDamage)
{
    const Bytes full = threeEntryCatalogue();
    Bytes plusOne = full;
    plusOne.push_back(0);
    // 1748 - 100 = 1648 bytes end inside the third record, so two whole entries precede the
    // damage.
    const Bytes cut(full.begin(), full.end() - 100);
    const Bytes inHeader(full.begin(), full.begin() + 100);
    const struct {
        const char* name;
        const Bytes& bytes;
        int result;
        int count;
    } cases[] = {
        {"whole", full, 0, 3},
        {"one byte more", plusOne, -3, 3},
        {"cut inside the last entry", cut, -3, 2},
        {"ends inside the header block", inHeader, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMPEGAudioList list;
        TDatafileHeader h;
        TMemoryByteSource src(c.bytes);
        EXPECT_EQ(list.ReadDamagedDatafile(src, "mem.m3d", h), c.result);
        ASSERT_EQ(list.Count(), c.count);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(list.Items(i).Record.Title.view(), test::sampleRecord(i + 1).Title.view());
    }
}

TEST(ReadDatafile, HeaderOutputsInFileOrder)
{
    const Bytes full = threeEntryCatalogue();
    TMPEGAudioList list;
    TDatafileHeader h;
    // The identifier is complete, the kind byte is the last one there.
    ASSERT_EQ(readBytes(list, Bytes(full.begin(), full.begin() + 20), h), -1);
    EXPECT_EQ(h.Version, 258);
    EXPECT_EQ(*h.AppId, test::kViewerAppId);
    EXPECT_EQ(h.HeaderKind, 1);
    EXPECT_FALSE(h.HeaderSize);
}

TEST(ReadDatafile, CancelKeepsTheReportedEntry)
{
    TMPEGAudioList list;
    // Returns false on the report for index 2. That entry stays in the list, so two items remain
    // and the result is -2.
    list.OnLoadProgress = [](const TMPEGAudio&, const std::string&, int index, int) {
        return index < 2;
    };
    TDatafileHeader h;
    EXPECT_EQ(readBytes(list, threeEntryCatalogue(), h), -2);
    EXPECT_EQ(list.Count(), 2);
}

// Entries read are added after the items already there, none of which moves,
// neither while reading nor when items are added afterwards.
TEST(ReadDatafile, AddsAfterTheItemsThereWhichStayInPlace)
{
    // Large enough that the reader must let the host run more than once, and kEntries / 100 = 200
    // bounds how often it may.
    constexpr int kEntries = 20000;
    TMPEGAudioList list;
    // Entries read take this default artist, which is checked on the loaded items below.
    list.DefaultArtist.assign("Nobody");
    std::vector<const TMPEGAudio*> before;
    // Addresses of the five items added first; they must not change while 20000 more arrive.
    for (int i = 0; i < 5; ++i) before.push_back(&list.Add(test::sampleRecord(100000 + i)));
    int reports = 0;
    bool inOrder = true;
    list.OnLoadProgress = [&](const TMPEGAudio&, const std::string&, int index, int total) {
        // Each report must carry the next 1-based index and the full total; a single mismatch
        // leaves inOrder false.
        inOrder = inOrder && index == ++reports && total == kEntries;
        return true;
    };
    g_pendingCalls = 0;
    SetPendingMessagesHook([] { ++g_pendingCalls; });
    TDatafileHeader h;
    const int result = readBytes(list, catalogueOfSamples(kEntries), h);
    // Cleared before the assertions, so a failing ASSERT cannot leave the hook counting into later
    // tests.
    SetPendingMessagesHook(nullptr);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(reports, kEntries);
    EXPECT_TRUE(inOrder);
    // The host is let in now and then, not for every entry.
    EXPECT_GT(g_pendingCalls, 0);
    EXPECT_LT(g_pendingCalls, kEntries / 100);

    list.Add(test::sampleRecord(7));
    ASSERT_EQ(list.Count(), 5 + kEntries + 1);
    // Equal addresses show that neither loading nor the later Add moved the first items.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(&list.Items(i), before[static_cast<std::size_t>(i)]);
    for (int i : {0, 1, kEntries / 2, kEntries - 1}) {
        const TMPEGAudio& item = list.Items(5 + i);
        const TMPEGAudioRecord expected = test::sampleRecord(i);
        EXPECT_EQ(std::memcmp(&item.Record, &expected, kRecordSize), 0) << i;
        // Loaded items take the list's DefaultArtist and the default drive types, not values from
        // the file.
        EXPECT_EQ(item.DefaultArtist.view(), "Nobody");
        EXPECT_EQ(item.DriveTypes, TMPEGAudio::kDefaultDriveTypes);
    }
    EXPECT_EQ(list.Items(5 + kEntries).Record.Track, 7);
}

TEST(ReadDatafile, ASourceEndingEarlyKeepsTheEntriesRead)
{
    const Bytes file = catalogueOfSamples(3);
    // Room for five entries promised, two and a half there.
    const Bytes cut(file.begin(), file.end() - kRecordSize / 2);
    TPromisingByteSource src(cut, file.size() + 2 * kRecordSize);
    TMPEGAudioList list;
    TDatafileHeader h;
    // The source ends before its promise: -1, yet the two whole entries stay.
    EXPECT_EQ(list.ReadDatafile(src, "short.m3d", h), -1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1).Record.Track, 1);
    // Add still appends right after the kept entries, so the list was left consistent.
    list.Add(test::sampleRecord(9));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(2).Record.Track, 9);
}

// A catalogue that cannot fit is refused before its first entry: the list
// keeps what it had and stays usable. The child process gets an address-space
// limit a little above what it uses, and a source promising 4,000,000 entries.
TEST(ReadDatafile, NoRoomForTheEntriesLeavesTheListAsItWas)
{
    const Bytes head = catalogueOfSamples(1);
    // Forked so that the address-space limit and the failed allocation stay in the child; the
    // parent reads only the exit status.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes 10 to 13 tell which step failed: no limit, no exception, list changed, list
        // unusable. _exit skips atexit handlers and buffered output inherited from the parent.
        if (!test::limitAddressSpaceAboveUse(512u << 20)) _exit(10);
        TMPEGAudioList list;
        const TMPEGAudio* first = &list.Add(test::sampleRecord(1));
        list.Add(test::sampleRecord(2));
        // 4,000,000 promised records need far more than the 512 MiB allowed, so the read must
        // throw std::bad_alloc; reaching _exit(11) means it did not.
        TPromisingByteSource src(head, head.size() + 4'000'000ull * kRecordSize);
        TDatafileHeader h;
        try {
            list.ReadDatafile(src, "huge.m3d", h);
            _exit(11);
        } catch (const std::bad_alloc&) {
        }
        // Both items, the first at its old address, must survive the throw.
        if (list.Count() != 2 || &list.Items(0) != first || list.Items(1).Record.Track != 2)
            _exit(12);
        list.Add(test::sampleRecord(3));
        _exit(list.Count() == 3 && list.Items(2).Record.Track == 3 ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ReadDatafile, OldVersionsAreConverted)
{
    for (int version : {256, 257}) {
        SCOPED_TRACE(version);
        OldEntry a, b;
        // 22.05 kHz must come out as 22050 Hz.
        b.kHz = 22.05;
        b.title = std::string(40, 'T'); // claims more than the field holds
        b.date = dateOf(1979, 1, 1);
        // Both old layouts pass through the same checks; only the entry builder differs.
        const auto make = version == 256 ? entry256 : entry257;
        const Bytes file = catalogueOf(version, {make(a), make(b)});
        // A version-256 header stores its block size in one byte.
        EXPECT_EQ(file.size(), (version == 256 ? 10 + 1 + 8 + 1 + 1 + 250 + 2 * 408u
                                               : 10 + 1 + 8 + 1 + 2 + 250 + 2 * 324u));
        TMPEGAudioList list;
        TDatafileHeader h;
        ASSERT_EQ(readBytes(list, file, h), 0);
        ASSERT_EQ(list.Count(), 2);
        const auto& r = list.Items(0).Record;
        EXPECT_EQ(r.TagMarker.view(), "TAG");
        EXPECT_EQ(r.Title.view(), "Old Title");
        EXPECT_EQ(r.Genre, 17);
        EXPECT_EQ(r.Duration, 200);
        EXPECT_EQ(r.FileLength, 3200000);
        EXPECT_EQ(r.SampleRate, 44100);
        EXPECT_EQ(r.BitRate, 128);
        EXPECT_EQ(r.BPM, 120);
        EXPECT_EQ(r.Mode, 3);
        EXPECT_EQ(r.ErrorProtection, 1);
        EXPECT_EQ(r.CRC, 0xBEEF);
        EXPECT_EQ(r.FileName.view(), "C:\\OLD\\SONG.MP3");
        // The old entry's date goes through DateTimeToFileDate, and the next check shows that the
        // default date gives a nonzero result.
        EXPECT_EQ(r.FileDate, DateTimeToFileDate(a.date));
        EXPECT_NE(r.FileDate, 0u);
        EXPECT_EQ(r.AuxWord, 0x1234);
        EXPECT_EQ(r.VolumeLabel.view(), "OLDCD");
        // Fields the old layouts do not carry keep their Reset values.
        EXPECT_EQ(r.Selection, 0);
        EXPECT_EQ(r.Padding, 0);
        EXPECT_EQ(r.FrameLength, 0);
        for (auto byte : r.Reserved) EXPECT_EQ(byte, 0);

        const auto& second = list.Items(1);
        EXPECT_EQ(second.Record.SampleRate, 22050);
        // The 40 title characters are cut to the field's 30.
        EXPECT_EQ(second.Record.Title.view(), std::string(30, 'T'));
        EXPECT_EQ(second.Record.FileDate, 0u); // before 1980
        EXPECT_FALSE(second.IsValid());
    }
}

TEST(ReadDatafile, OddNumbersInOldEntriesGiveZero)
{
    OldEntry o;
    o.kHz = 1e30; // beyond 32 bits once in Hz
    // A NaN date likewise gives FileDate 0.
    o.date = std::nan("");
    TMPEGAudioList list;
    TDatafileHeader h;
    ASSERT_EQ(readBytes(list, catalogueOf(257, {entry257(o)}), h), 0);
    EXPECT_EQ(list.Items(0).Record.SampleRate, 0);
    EXPECT_EQ(list.Items(0).Record.FileDate, 0u);
    // Checks the fixture's real48 encoder against the reader's decoder, so the old-entry tests
    // rest on matching conversions; -2.5 is exact in both.
    EXPECT_EQ(real48ToDouble(real48(-2.5).data()), -2.5);
}

TEST(ReadDatafile, DamagedLengthBytesNeverReachPastTheField)
{
    TMPEGAudioRecord rec = test::sampleRecord(1);
    Bytes entry = test::recordBytes(rec);
    entry[4] = 255;   // Title claims 255 bytes in a 30-byte field
    entry[424] = 200; // VolumeLabel claims 200 in 20
    TMPEGAudioList list;
    TDatafileHeader h;
    ASSERT_EQ(readBytes(list, catalogueOf(258, {entry}), h), 0);
    // Lengths are clamped to the field sizes, 30 and 20.
    EXPECT_EQ(list.Items(0).GetTitle().size(), 30u);
    EXPECT_EQ(list.Items(0).Record.VolumeLabel.view().size(), 20u);

    test::TempDir dir;
    // Kind 0 with size 0 writes no header block, and with all four flags false nothing is
    // appended, made relative or filtered out.
    ASSERT_EQ(list.WriteDatafile(dir / "out.m3d", false, false, false, false, test::kViewerAppId, 0,
                                 0, {}),
              0);
    const Bytes out = test::readAll(dir / "out.m3d");
    // The field is written as it was read; the writer copies no byte from elsewhere.
    EXPECT_EQ(out.size(), 10 + 1 + 8 + 1 + 2 + kRecordSize);
}

TEST(WriteDatafile, CatalogueRoundTrip)
{
    test::TempDir dir;
    TMPEGAudioList list;
    TDatafileHeader h;
    ASSERT_EQ(readBytes(list, threeEntryCatalogue(), h), 0);
    // Kind 1 with the block that was read reproduces the original file byte for byte.
    ASSERT_EQ(list.WriteDatafile(dir / "copy.m3d", false, false, false, false, *h.AppId, 1, 0,
                                 *h.HeaderData),
              0);
    EXPECT_EQ(test::readAll(dir / "copy.m3d"), threeEntryCatalogue());
}

TEST(WriteDatafile, FixedBlockSizesAndShortBlocks)
{
    test::TempDir dir;
    TMPEGAudioList list;
    list.Add(test::sampleRecord(1));
    const Bytes shortBlock = {1, 2, 3};
    // Kinds 1 and 2 fix the block at 250 and 204 bytes whatever size is passed; the three given
    // bytes come first and zeros fill the rest.
    for (std::uint8_t kind : {1, 2}) {
        SCOPED_TRACE(int(kind));
        const auto path = dir / ("k" + std::to_string(kind) + ".m3d");
        ASSERT_EQ(list.WriteDatafile(path, false, false, false, false, test::kViewerAppId, kind, 0,
                                     shortBlock),
                  0);
        TMPEGAudioList back;
        TDatafileHeader h;
        ASSERT_EQ(back.ReadDatafile(path, h), 0);
        const std::size_t size = kind == 1 ? 250 : 204;
        EXPECT_EQ(h.HeaderSize, size);
        Bytes expected(size, 0);
        std::copy(shortBlock.begin(), shortBlock.end(), expected.begin());
        EXPECT_EQ(*h.HeaderData, expected);
    }
    // Kind 0 takes the size it is given.
    const auto custom = dir / "custom.m3d";
    // Kind 0 uses the size argument, 5, so the block comes back as 1, 2, 3, 0, 0.
    ASSERT_EQ(list.WriteDatafile(custom, false, false, false, false, "id", 0, 5, shortBlock), 0);
    TMPEGAudioList back;
    TDatafileHeader h;
    ASSERT_EQ(back.ReadDatafile(custom, h), 0);
    EXPECT_EQ(*h.HeaderData, (Bytes{1, 2, 3, 0, 0}));
}

TEST(WriteDatafile, EntriesRelativeCheckedAndZeroFilledNames)
{
    test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    TMPEGAudioList list;
    TMPEGAudioRecord a = test::sampleRecord(1);
    // Filling the name with 'Z' first leaves those bytes after the path, and the writer must clear
    // them.
    std::memset(a.FileName.Chars, 'Z', sizeof a.FileName.Chars);
    a.FileName.assign(folder + "Sub/a.mp3");
    a.Selection = 1;
    TMPEGAudioRecord b = test::sampleRecord(2);
    TMPEGAudioRecord c = test::sampleRecord(3);
    // a and c are checked, c with 7, and b is not written, so any nonzero Selection counts as
    // checked.
    c.Selection = 7;
    list.Add(a);
    list.Add(b);
    list.Add(c);
    std::vector<int> positions;
    list.OnSaveProgress = [&](const TMPEGAudio&, int pos) {
        positions.push_back(pos);
        return true;
    };
    // Not appending, relative paths, no validity filter, checked only; kind 2 takes an order-form
    // block.
    ASSERT_EQ(list.WriteDatafile(dir / "order.m3d", false, true, false, true, test::kViewerAppId, 2,
                                 0, makeOrderFormBlock(contact("", "Me"))),
              0);
    // Progress reports the 1-based list positions of the entries written, 1 and 3, skipping b at
    // 2.
    EXPECT_EQ(positions, (std::vector<int>{1, 3}));
    EXPECT_EQ(list.Items(0).GetFileName(), folder + "Sub/a.mp3"); // the list keeps full paths

    TMPEGAudioList back;
    TDatafileHeader h;
    ASSERT_EQ(back.ReadDatafile(dir / "order.m3d", h), 0);
    ASSERT_EQ(back.Count(), 2);
    // Stored relative to the catalogue's folder, with the rest of the 255-byte field zeroed.
    EXPECT_EQ(back.Items(0).GetFileName(), "Sub/a.mp3");
    for (std::size_t i = back.Items(0).Record.FileName.size(); i < 255; ++i)
        ASSERT_EQ(back.Items(0).Record.FileName.Chars[i], 0) << i;
    // Selection is written as it stands, so 7 survives and is not reduced to 1.
    EXPECT_EQ(back.Items(0).Record.Selection, 1);
    EXPECT_EQ(back.Items(1).Record.Selection, 7);
    EXPECT_EQ(parseOrderFormBlock(*h.HeaderData).Name, "Me");
    for (int i = 0; i < 16; ++i) EXPECT_EQ((*h.HeaderData)[static_cast<std::size_t>(i)], 0);
}

// Thousands of entries, some left out, with bytes after each name that the
// file must not carry: the output is the header and exactly the chosen
// records, each name cleared after its text.
TEST(WriteDatafile, ManyEntriesComeOutByteForByte)
{
    test::TempDir dir;
    const Bytes block(3, 7);
    // The expected bytes start with the header the writer should produce for kind 0 and the 3-byte
    // block.
    Bytes expected = test::datafileHeader(258, test::kViewerAppId, 0, block);
    TMPEGAudioList list;
    for (int i = 0; i < 5000; ++i) {
        TMPEGAudioRecord r = test::sampleRecord(i);
        std::memset(r.FileName.Chars, 'Z', sizeof r.FileName.Chars);
        const std::string name = "D:\\Music\\" + std::to_string(i) + ".mp3";
        r.FileName.assign(name);
        // Multiples of 3 stay unchecked: 1667 of the 5000 entries are left out and 3333 records
        // are expected.
        r.Selection = i % 3 == 0 ? 0 : 1;
        list.Add(r);
        if (r.Selection == 0) continue;
        // Only the expected copy has its name zero-filled; the list item keeps the 'Z' bytes the
        // writer must clear.
        r.FileName.assignZeroFilled(name);
        const Bytes bytes = test::recordBytes(r);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    ASSERT_EQ(list.WriteDatafile(dir / "many.m3d", false, false, false, true, test::kViewerAppId, 0,
                                 3, block),
              0);
    EXPECT_EQ(test::readAll(dir / "many.m3d"), expected);

    // Into memory, the same bytes; without the header, the records alone.
    TMemorySink memory;
    // With the header flag true the memory sink gets the same bytes as the file; with it false,
    // exactly the header is dropped.
    ASSERT_EQ(list.WriteDatafile(memory, true, "", false, true, test::kViewerAppId, 0, 3, block),
              0);
    EXPECT_EQ(memory.bytes(), expected);
    const std::size_t headerSize = test::datafileHeader(258, test::kViewerAppId, 0, block).size();
    memory.clear();
    ASSERT_EQ(list.WriteDatafile(memory, false, "", false, true, test::kViewerAppId, 0, 3, block),
              0);
    EXPECT_EQ(memory.bytes(),
              Bytes(expected.begin() + static_cast<std::ptrdiff_t>(headerSize), expected.end()));
}

TEST(WriteDatafile, EmptyListCancelAndAppend)
{
    test::TempDir dir;
    TMPEGAudioList empty;
    // An empty list answers 0 and creates no file.
    EXPECT_EQ(empty.WriteDatafile(dir / "none.m3d", false, false, false, false, "", 0, 0, {}), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.m3d"));

    TMPEGAudioList list;
    for (int i = 0; i < 3; ++i) list.Add(test::sampleRecord(i));
    // Cancels on the report for position 2: the writer answers 2 and the file holds only the first
    // entry, whereas a cancelled read keeps the entry it reported.
    list.OnSaveProgress = [](const TMPEGAudio&, int pos) { return pos < 2; };
    EXPECT_EQ(list.WriteDatafile(dir / "cut.m3d", false, false, false, false, "", 0, 0, {}), 2);
    TMPEGAudioList back;
    TDatafileHeader h;
    EXPECT_EQ(back.ReadDatafile(dir / "cut.m3d", h), 0);
    EXPECT_EQ(back.Count(), 1);

    list.OnSaveProgress = nullptr;
    // Appending all three to the one-entry file gives four.
    EXPECT_EQ(list.WriteDatafile(dir / "cut.m3d", true, false, false, false, "", 0, 0, {}), 0);
    back.Clear();
    EXPECT_EQ(back.ReadDatafile(dir / "cut.m3d", h), 0);
    EXPECT_EQ(back.Count(), 4);
}

TEST(WriteDatafile, ValidOnlySkipsIncompleteEntries)
{
    test::TempDir dir;
    TMPEGAudioList list;
    list.Add(test::sampleRecord(1));
    TMPEGAudioRecord noDate = test::sampleRecord(2);
    // With FileDate 0 the entry counts as incomplete, and the valid-only flag drops it.
    noDate.FileDate = 0;
    list.Add(noDate);
    ASSERT_EQ(list.WriteDatafile(dir / "v.m3d", false, false, true, false, "", 0, 0, {}), 0);
    TMPEGAudioList back;
    TDatafileHeader h;
    ASSERT_EQ(back.ReadDatafile(dir / "v.m3d", h), 0);
    EXPECT_EQ(back.Count(), 1);
}

TEST(WriteDatafile, FailuresKeepTheOldFile)
{
    test::TempDir dir;
    TMPEGAudioList list;
    for (int i = 0; i < 50; ++i) list.Add(test::sampleRecord(i));
    const auto target = dir / "keep.m3d";
    // Content the failed writes must leave untouched.
    test::writeText(target, "old content");

    // A folder that does not exist cannot take the temporary file.
    EXPECT_EQ(
        list.WriteDatafile(dir / "missing" / "x.m3d", false, false, false, false, "", 0, 0, {}),
        -1);
    // The failure leaves a message in lastErrorText.
    EXPECT_FALSE(list.lastErrorText().empty());

    // A write that runs out of room half-way (a file-size limit works even for root).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // 4096 bytes hold far fewer than 50 records but fit the 50 short playlist lines.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const int result = list.WriteDatafile(target, false, false, false, false, "", 0, 0, {});
    const int playlistResult = list.WritePlaylist(dir / "keep.m3u", false, false, false, false);
    // Restored before any expectation, so test output and later files are not cut short.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(playlistResult, 0); // 50 short lines fit
    EXPECT_EQ(test::readAll(target),
              (Bytes{'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'}));
    // No temporary file is left behind.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.is_regular_file();
    // The two regular files are keep.m3d and keep.m3u.
    EXPECT_EQ(files, 2);
}
