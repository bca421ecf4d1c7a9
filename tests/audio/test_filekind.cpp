/*
 * Tests DetectFileKind, which sorts a file into unreadable, other, playlist, datafile or MPEG
 * audio, and DetectDatafileKind, which checks the datafile signature alone. Byte images are built
 * in memory from frame headers and zeros and handed to the detector through TMemoryByteSource;
 * other cases use real files, a source of more than four gigabytes made on the fly, and sparse
 * files whose reads are metered. The expectations fix the order of decisions: a datafile signature
 * wins over frames and names, a confirmed frame pair wins over a .m3u name, and that name decides
 * only when the scan finds nothing and the file could be read. A counter behind the
 * pending-messages hook checks how often the scan yields, and a randomised test compares both the
 * kind and that count with a reference scan.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "audio/filekind.h"
#include "catalogue/audiolist.h"
#include "support/filekind_reference.h"
#include "support/sparsefiles.h"
#include "support/testfiles.h"
#include "util/bytesource.h"
#include "util/pending.h"

using namespace qnlv;
using test::Bytes;

namespace {

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz: frames of 417 bytes. The protection
// bit is set in the first (no CRC) and clear in the second.
constexpr std::uint32_t kHeader = 0xFFFB9064;
constexpr std::uint32_t kHeaderCrc = 0xFFFA9064;
// Every pair below puts its second header exactly kFrame bytes after the first; one byte further
// fails confirmation, as the "one frame off" case shows.
constexpr std::size_t kFrame = 417;

// Writes the header big-endian, growing the buffer first if its four bytes would run past the end;
// e.g. at 10 with kHeader, bytes 10 to 13 become FF FB 90 64. Bytes already there are overwritten,
// which later images use to overlap headers.
void putHeader(Bytes& b, std::size_t at, std::uint32_t header = kHeader)
{
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(header >> (24 - 8 * i));
}

// Frames at the offsets given, in a file of size bytes of zeros.
Bytes framesAt(std::size_t size, std::initializer_list<std::size_t> offsets,
               std::uint32_t header = kHeader)
{
    Bytes b(size);
    for (std::size_t at : offsets) putHeader(b, at, header);
    b.resize(std::max(size, b.size()));
    return b;
}

// The default name has no playlist extension, and a scanLimit of 0 means the whole file is
// scanned, as the ScanLimit test shows for 0 and for negative values.
int kindOf(const Bytes& bytes, std::string_view name = "x.bin", std::int32_t scanLimit = 0)
{
    TMemoryByteSource src(bytes);
    return DetectFileKind(src, name, scanLimit);
}

// Counts calls to the pending-messages hook; PendingCounter resets it and installs countPending.
int g_pendingCalls = 0;
void countPending()
{
    ++g_pendingCalls;
}

// Scoped hook: the constructor zeroes the count and installs countPending, and the destructor
// removes it, so detections outside the scope are not counted.
struct PendingCounter {
    PendingCounter()
    {
        g_pendingCalls = 0;
        SetPendingMessagesHook(countPending);
    }
    ~PendingCounter() { SetPendingMessagesHook(nullptr); }
};

} // namespace

TEST(DetectFileKind, RealMpegFilesAreStreams)
{
    int seen = 0;
    TMPEGAudioList list;
    for (const auto& e : std::filesystem::directory_iterator(QNLV_TEST_DATA "/mp3")) {
        SCOPED_TRACE(e.path().filename().string());
        EXPECT_EQ(list.DetectFileKind(e.path()), fkMpegAudio);
        ++seen;
    }
    // Guards against an empty or absent folder passing with no file checked.
    EXPECT_GE(seen, 6);
}

TEST(DetectFileKind, FramesBehindATagLongerThan65535Bytes)
{
    const auto bytes = test::readAll(QNLV_TEST_DATA "/mp3/id3v2-large.mp3");
    ASSERT_GT(bytes.size(), 70000u);
    EXPECT_EQ(kindOf(bytes), fkMpegAudio);
    // The same stream with the tag's padding made exactly 65536 bytes longer:
    // an offset cut to 16 bits would land on the original first frame.
    Bytes shifted(bytes.begin(), bytes.begin() + 10);
    // The zeros go straight after the ten-byte tag header, pushing every later byte, the frames
    // included, 65536 further on.
    shifted.insert(shifted.end(), 65536, 0);
    shifted.insert(shifted.end(), bytes.begin() + 10, bytes.end());
    EXPECT_EQ(kindOf(shifted), fkMpegAudio);
}

TEST(DetectFileKind, DatafileSignature)
{
    struct Case {
        const char* what;
        Bytes bytes;
        const char* name;
        int kind;
    };
    // A signature image: a length byte, the text, then zeros up to size; e.g. sig(9, "MP3DATA",
    // 12) is 09, the seven letters, and four zeros.
    auto sig = [](std::uint8_t len, std::string_view text, std::size_t size) {
        Bytes b{len};
        test::append(b, text);
        b.resize(size, 0);
        return b;
    };
    // Together the cases show the text is matched without regard to case, the length byte must be
    // at least 7, a file needs more than 11 bytes to be a datafile, and the signature is checked
    // before the .m3u name.
    const Case cases[] = {
        {"capitals", sig(9, "MP3DATA", 12), "a.m3d", fkDatafile},
        {"small letters", sig(9, "mp3data", 12), "a.m3d", fkDatafile},
        {"mixed, length byte 255", sig(255, "Mp3DaTa", 40), "a.m3d", fkDatafile},
        {"length byte 7", sig(7, "MP3DATA", 12), "a.m3d", fkDatafile},
        {"length byte 6", sig(6, "MP3DATA", 12), "a.m3d", fkOther},
        {"other text", sig(9, "MP3DATB", 12), "a.m3d", fkOther},
        {"exactly 11 bytes is scanned, not a datafile", sig(9, "MP3DATA", 11), "a.m3d", fkOther},
        {"11 bytes named .m3u", sig(9, "MP3DATA", 11), "a.m3u", fkPlaylist},
        {"a datafile is never a playlist", sig(9, "MP3DATA", 12), "a.m3u", fkDatafile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kindOf(c.bytes, c.name), c.kind);
    }
    // A datafile whose entries hold frame headers is still a datafile.
    Bytes withFrames = sig(9, "mp3data", 12);
    // putHeader grows the 12-byte image to 521 bytes so both headers, at 100 and 517, fit; the
    // signature still decides before any frame scan.
    putHeader(withFrames, 100);
    putHeader(withFrames, 100 + kFrame);
    EXPECT_EQ(kindOf(withFrames), fkDatafile);
    TMPEGAudioList list;
    EXPECT_EQ(list.DetectFileKind(QNLV_TEST_DATA "/../../examples/demo.m3d"), fkDatafile);
}

TEST(DetectFileKind, PlaylistByExtensionOnly)
{
    test::TempDir dir;
    const std::string text = "#EXTM3U\r\nD:\\Music\\a.mp3\r\n";
    TMPEGAudioList list;
    // The extension counts without regard to case and only where it ends the name; a bare "m3u"
    // with no dot is not a playlist.
    for (const auto& [name, kind] :
         std::initializer_list<std::pair<const char*, int>>{{"LIST.M3U", fkPlaylist},
                                                            {"list.m3u", fkPlaylist},
                                                            {"LIST.TXT", fkOther},
                                                            {"LIST.M3U.TXT", fkOther},
                                                            {"LIST", fkOther},
                                                            {"m3u", fkOther}}) {
        SCOPED_TRACE(name);
        test::writeText(dir / name, text);
        EXPECT_EQ(list.DetectFileKind(dir / name), kind);
    }
    // A playlist that holds a frame pair is a stream.
    Bytes b = framesAt(1000, {0, kFrame});
    // A pair at 0 and 417 in 1000 bytes outranks the .m3u name.
    EXPECT_EQ(kindOf(b, "LIST.M3U"), fkMpegAudio);
    // Only the name's last part counts.
    EXPECT_EQ(kindOf(Bytes(20, 'x'), "dir.m3u\\list"), fkOther);
    EXPECT_EQ(kindOf(Bytes(20, 'x'), "dir\\list.m3u"), fkPlaylist);
}

TEST(DetectFileKind, FilesOfFourBytesOrFewerAreNeverScanned)
{
    // One whole header at offset 0, cut to each length from 0 to 4; none yields a stream, yet the
    // .M3u name still gives a playlist, so such files are neither scanned nor unreadable.
    const Bytes header = framesAt(4, {0});
    for (std::size_t n = 0; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const Bytes b(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(kindOf(b, "a.mp3"), fkOther);
        EXPECT_EQ(kindOf(b, "a.M3u"), fkPlaylist);
    }
}

TEST(DetectFileKind, ScanLimitStopsOnceThePositionPassesIt)
{
    // A pair at 5000 and 5417 in 6000 bytes.
    const Bytes b = framesAt(6000, {5000, 5000 + kFrame});
    // The header at 5000 is tested when the read position is 5004; the scan
    // tests the position that first passes the limit, then stops.
    for (const auto& [limit, kind] :
         std::initializer_list<std::pair<std::int32_t, int>>{{0, fkMpegAudio},
                                                             {-5, fkMpegAudio},
                                                             {1000, fkOther},
                                                             {5002, fkOther},
                                                             {5003, fkMpegAudio}}) {
        SCOPED_TRACE(limit);
        TMPEGAudioList list;
        // ScanLimit feeds the list's DetectFileKind; with 5003, position 5004 is the first past
        // the limit and is still tested, so the pair is found, while with 5002 the scan stops
        // after testing 5003.
        list.ScanLimit = limit;
        TMemoryByteSource src(b);
        EXPECT_EQ(list.DetectFileKind(src, "a.mp3"), kind);
    }
}

TEST(DetectFileKind, ConfirmationOneFrameLengthLater)
{
    struct Case {
        const char* what;
        Bytes bytes;
        int kind;  // named .bin
        int asM3u; // the same bytes named .m3u
    };
    // A header at 10 whose confirmation point, 427, holds a lone 0xFF, followed by a real pair at
    // 1000 and 1417.
    Bytes falseFirst = framesAt(3000, {10, 1000, 1000 + kFrame});
    falseFirst[10 + kFrame] = 0xFF; // a sync without a valid header one frame later
    // The header written at 11 overwrites the last three bytes of the one at 10, leaving FF FF FB
    // 90 64 from offset 10; the pair is at 11 and 428.
    Bytes overlapping = framesAt(3000, {10, 11 + kFrame});
    putHeader(overlapping, 11); // the pair starts one byte after a failed candidate
    putHeader(overlapping, 11 + kFrame);
    // With the header at 100 and a size of 517, the confirmation header would begin exactly at the
    // end; at 519 only two of its four bytes exist, so both cases are cut short and unreadable; at
    // 521 it is read whole, is zeros, and fails, giving other or playlist.
    const Case cases[] = {
        {"pair at 0 and one frame later", framesAt(1000, {0, kFrame}), fkMpegAudio, fkMpegAudio},
        {"pair at the very end", framesAt(kFrame + 4, {0, kFrame}), fkMpegAudio, fkMpegAudio},
        {"one frame off", framesAt(1000, {0, kFrame + 1}), fkOther, fkPlaylist},
        {"a lone header", framesAt(1000, {200}), fkOther, fkPlaylist},
        {"a failed candidate, then a pair", falseFirst, fkMpegAudio, fkMpegAudio},
        {"a pair one byte after a candidate", overlapping, fkMpegAudio, fkMpegAudio},
        // The frame would end exactly at the end: the next header is read past it.
        {"frame ending at the end", framesAt(kFrame + 100, {100}), fkUnreadable, fkUnreadable},
        {"frame ending 2 bytes early", framesAt(kFrame + 102, {100}), fkUnreadable, fkUnreadable},
        {"frame ending 4 bytes early", framesAt(kFrame + 104, {100}), fkOther, fkPlaylist},
        // With a CRC the frame may not reach the end: the scan gives up there.
        {"CRC frame ending at the end", framesAt(kFrame + 100, {100}, kHeaderCrc), fkOther,
         fkPlaylist},
        {"CRC frame past the end", framesAt(kFrame + 50, {100}, kHeaderCrc), fkOther, fkPlaylist},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kindOf(c.bytes, "a.bin"), c.kind);
        EXPECT_EQ(kindOf(c.bytes, "a.m3u"), c.asM3u);
        // The file was read to its end: what failed is the file, not the reading.
        TMemoryByteSource src(c.bytes);
        TFileKindDetail detail;
        // DetectFileKind fills TFileKindDetail when given one; CutShort must be set in exactly the
        // unreadable cases and clear for streams and plain misses.
        DetectFileKind(src, "a.bin", 0, &detail);
        EXPECT_EQ(detail.CutShort, c.kind == fkUnreadable);
    }
}

// Every path carries a .m3u name, so these show that a file that cannot be opened is unreadable
// even where the name alone would make a playlist.
TEST(DetectFileKind, MissingAndUnopenableFiles)
{
    test::TempDir dir;
    TMPEGAudioList list;
    EXPECT_EQ(list.DetectFileKind(dir / "missing.m3u"), fkUnreadable);
    std::filesystem::create_directory(dir / "folder.m3u");
    EXPECT_EQ(list.DetectFileKind(dir / "folder.m3u"), fkUnreadable);
    // A named pipe would block the open until a writer came.
    ASSERT_EQ(::mkfifo((dir / "pipe.m3u").c_str(), 0600), 0);
    EXPECT_EQ(list.DetectFileKind(dir / "pipe.m3u"), fkUnreadable);
    // Root ignores permission bits, so the locked file is only tried as another user.
    if (::geteuid() != 0) {
        test::writeText(dir / "locked.m3u", "text");
        std::filesystem::permissions(dir / "locked.m3u", std::filesystem::perms::none);
        EXPECT_EQ(list.DetectFileKind(dir / "locked.m3u"), fkUnreadable);
    }
}

// 1000 bytes yield at 300, 600 and 900, three calls; a limit of 500 leaves only the call at 300;
// 299 bytes never reach the first.
TEST(DetectFileKind, LetsMessagesThroughEvery300Bytes)
{
    PendingCounter counter;
    EXPECT_EQ(kindOf(Bytes(1000)), fkOther);
    EXPECT_EQ(g_pendingCalls, 3);
    g_pendingCalls = 0;
    EXPECT_EQ(kindOf(Bytes(1000), "a", 500), fkOther);
    EXPECT_EQ(g_pendingCalls, 1);
    g_pendingCalls = 0;
    EXPECT_EQ(kindOf(Bytes(299)), fkOther);
    EXPECT_EQ(g_pendingCalls, 0);
}

namespace {

// Bytes that keep the scan busy: runs of zeros and noise, 0xFF bytes, valid
// and invalid headers, and frame pairs, some whole and some cut short.
Bytes randomStream(std::mt19937& rng, std::size_t size)
{
    // Candidate headers, the first two being the ones above, some of which the scan accepts and
    // some it rejects.
    static constexpr std::uint32_t kHeaders[] = {kHeader,    kHeaderCrc, 0xFFFDA404, 0xFFF340C4,
                                                 0xFFE328C4, 0xFFFB0064, 0xFFEB9064, 0xFFFBF064};
    Bytes b(size);
    std::uniform_int_distribution<int> byte(0, 255);
    std::size_t i = 0;
    while (i < size) {
        // Each step picks one of six actions: zeros, noise, up to eight 0xFF bytes, or, for the
        // other three, a header; runs are 1 to 1021 bytes, cut to what is left.
        const int what = byte(rng) % 6;
        const std::size_t run = std::min<std::size_t>(size - i, 1 + byte(rng) * 4);
        if (what == 0) {
            i += run; // zeros
        } else if (what == 1) {
            for (std::size_t k = 0; k < run; ++k) b[i + k] = static_cast<std::uint8_t>(byte(rng));
            i += run;
        } else if (what == 2) {
            for (std::size_t k = 0; k < std::min<std::size_t>(run, 8); ++k) b[i + k] = 0xFF;
            i += std::min<std::size_t>(run, 8);
        } else {
            const std::uint32_t h = kHeaders[byte(rng) % std::size(kHeaders)];
            // A header that would not fit ends the stream, leaving the rest zero.
            if (i + 4 > size) break;
            putHeader(b, i, h);
            if (what == 3) {
                TMPEGAudioRecord r{};
                r.FileLength = 1000;
                DecodeHeader(h, r);
                // DecodeHeader fills FrameLength, so the follow-up header lands one byte before,
                // exactly at, or one byte after the next frame; it is written one time in four and
                // only if it fits.
                const std::size_t next = i + r.FrameLength + (byte(rng) % 3);
                if (byte(rng) % 4 == 0 && next >= 1 && next + 3 <= size) putHeader(b, next - 1, h);
            }
            // Only the four header bytes are stepped over, so later steps may overwrite the
            // follow-up header or the bytes between.
            i += 4;
        }
    }
    return b;
}

} // namespace

TEST(DetectFileKind, AgreesWithAByteByByteScan)
{
    // A fixed seed makes every run build the same 3000 cases.
    std::mt19937 rng(20240611);
    test::TempDir dir;
    std::map<int, int> kinds;
    for (int n = 0; n < 3000; ++n) {
        // Every 50th case is 9000 to 14999 bytes, large enough to need several refills of a
        // 4096-byte buffer; the rest are under 2500.
        const std::size_t size = n % 50 == 0 ? 9000 + rng() % 6000 : rng() % 2500;
        const Bytes b = randomStream(rng, size);
        // About one case in three gets a limit below 3000; the rest scan without one.
        const auto limit = static_cast<std::int32_t>(rng() % 3 == 0 ? rng() % 3000 : 0);
        const char* name = n % 2 ? "a.m3u" : "a.bin";
        // The reference gives both the expected kind and the expected number of pending-message
        // calls.
        const auto expected = test::referenceFileKind(b, name, limit);
        ++kinds[expected.kind];
        SCOPED_TRACE("case " + std::to_string(n) + ", size " + std::to_string(size) + ", limit " +
                     std::to_string(limit));
        {
            PendingCounter counter;
            EXPECT_EQ(kindOf(b, name, limit), expected.kind);
            EXPECT_EQ(g_pendingCalls, expected.pendingCalls);
        }
        // A second run with no hook installed must give the same kind.
        EXPECT_EQ(kindOf(b, name, limit), expected.kind);
        if (size > 9000) {
            // Through a file with the smallest buffer, so windows and
            // confirmations straddle refills.
            test::writeAll(dir / name, b);
            TFileByteSource src(dir / name, 4096);
            EXPECT_EQ(DetectFileKind(src, name, limit), expected.kind);
        }
    }
    // Every outcome of the scan must have been exercised.
    for (int kind : {fkUnreadable, fkOther, fkPlaylist, fkMpegAudio})
        EXPECT_GE(kinds[kind], 10) << kind;
}

namespace {

// Four gigabytes and a bit of zeros without touching a disk, with a frame pair
// near the end.
class THugeSource final : public TByteSource {
public:
    // Far enough past 2^32 that the pair near the end lies at offsets that would wrap in 32 bits:
    // the first header, at kSize - 1000, would become 64536.
    static constexpr std::uint64_t kSize = (std::uint64_t{1} << 32) + 65536;

    // One 1 MiB chunk of zeros serves every window before the tail, so the source needs only about
    // a megabyte of memory.
    THugeSource() : m_chunk(std::size_t{1} << 20)
    {
        m_size = kSize;
        // The last 4096 bytes, with the pair at 3096 and 3513 within them.
        m_tail = framesAt(4096, {4096 - 1000, 4096 - 1000 + kFrame});
    }

protected:
    // Serves a window starting at pos: inside the tail it is the rest of the tail, elsewhere up to
    // 1 MiB of zeros, cut short so no window crosses into the tail; e.g. pos 100 bytes into the
    // tail gives a 3996-byte window. Past the end it reports no data.
    bool fill(std::uint64_t pos) override
    {
        if (pos >= kSize) return false;
        if (pos >= kSize - m_tail.size()) {
            const auto at = static_cast<std::size_t>(pos - (kSize - m_tail.size()));
            setWindow(pos, m_tail.data() + at, m_tail.size() - at);
        } else {
            const auto len = std::min<std::uint64_t>(m_chunk.size(), kSize - m_tail.size() - pos);
            setWindow(pos, m_chunk.data(), static_cast<std::size_t>(len));
        }
        return true;
    }

private:
    Bytes m_chunk;
    Bytes m_tail;
};

} // namespace

TEST(DetectFileKind, PositionsBeyondFourGigabytes)
{
    THugeSource src;
    EXPECT_EQ(DetectFileKind(src, "huge.bin", 0), fkMpegAudio);
}

TEST(DetectFileKind, HolesOfSparseFilesArePassedOverUnread)
{
    test::TempDir dir;
    constexpr std::uint64_t kSize = std::uint64_t{3} << 30;
    const Bytes pair = framesAt(kFrame + 4, {0, kFrame});
    struct Case {
        const char* name;
        std::optional<std::uint64_t> pairAt;
        int kind;
    };
    const Case cases[] = {
        {"hole.mp3", std::nullopt, fkOther},
        {"hole.m3u", std::nullopt, fkPlaylist},
        // Stored bytes after gigabytes of hole are still scanned.
        {"late.mp3", (std::uint64_t{2} << 30) + 12345, fkMpegAudio},
        {"end.bin", kSize - pair.size(), fkMpegAudio},
        {"start.bin", 0, fkMpegAudio},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        // Each file is 3 GiB of hole, holding the stored pair at pairAt where one is given.
        ASSERT_TRUE(c.pairAt ? test::makeSparseFile(path, kSize, {{*c.pairAt, pair}})
                             : test::makeSparseFile(path, kSize));
        const test::TReadMeter meter;
        if (!meter.available()) GTEST_SKIP() << "the system does not count reads";
        EXPECT_EQ(DetectFileKind(path, 0), c.kind);
        // Fewer than 16 MiB read from a 3 GiB file: the stored bytes must be found without reading
        // through the holes.
        EXPECT_LT(meter.done().Bytes, 16u << 20);
        std::filesystem::remove(path);
    }
}

TEST(DetectFileKind, ARunOfOneHeaderPatternFollowsTheRules)
{
    // Every fourth byte starts a valid header whose next frame lands inside
    // the pattern; the last candidates' frames run past the end.
    Bytes repeated;
    // 4096 headers back to back, 16384 bytes; since 417 is 4 × 104 + 1, each confirmation falls on
    // the second byte of a header, never on a header's start.
    for (int i = 0; i < 4096; ++i) putHeader(repeated, repeated.size());
    for (const std::int32_t limit : {0, 1000}) {
        SCOPED_TRACE(limit);
        const auto expected = test::referenceFileKind(repeated, "a.mp3", limit);
        PendingCounter counter;
        EXPECT_EQ(kindOf(repeated, "a.mp3", limit), expected.kind);
        EXPECT_EQ(g_pendingCalls, expected.pendingCalls);
    }
    // Without a limit, the last candidates' confirmations lie past byte 16384, so the file is cut
    // short; at a limit of 1000 the scan stops long before that.
    EXPECT_EQ(kindOf(repeated, "a.mp3"), fkUnreadable);
    EXPECT_EQ(kindOf(repeated, "a.mp3", 1000), fkOther);
}

TEST(DetectDatafileKind, LooksAtTheSignatureOnly)
{
    test::TempDir dir;
    Bytes datafile{9};
    test::append(datafile, "mp3data");
    datafile.resize(12);
    test::writeAll(dir / "a.m3d", datafile);
    test::writeAll(dir / "song.mp3", framesAt(1000, {0, kFrame}));
    test::writeText(dir / "list.m3u", "#EXTM3U\r\n");
    test::writeAll(dir / "short.m3d", Bytes(datafile.begin(), datafile.begin() + 11));
    std::filesystem::create_directory(dir / "folder.m3d");
    ASSERT_TRUE(test::makeSparseFile(dir / "huge.m3d", std::uint64_t{3} << 30));
    // DetectDatafileKind has no playlist or stream result: frames, the .m3u name and the 11-byte
    // file all give other, and only the folder and the missing path are unreadable.
    const std::pair<const char*, int> cases[] = {
        {"a.m3d", fkDatafile},  {"song.mp3", fkOther},        {"list.m3u", fkOther},
        {"short.m3d", fkOther}, {"folder.m3d", fkUnreadable}, {"missing.m3d", fkUnreadable},
        {"huge.m3d", fkOther},
    };
    const test::TReadMeter meter;
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DetectDatafileKind(dir / name), kind);
    }
    if (meter.available()) {
        // All the files together, the 3 GiB sparse one included, must cost under 1 MiB of reads,
        // so none is read through.
        EXPECT_LT(meter.done().Bytes, 1u << 20);
    }
}
