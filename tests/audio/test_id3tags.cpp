/*
 * Tests ID3 tag handling: applyID3v1 filling a record from a version 1 tag, id3v2TagSize reading a
 * version 2 header, applyTagTexts fitting decoded texts into the record's fixed fields in a chosen
 * encoding while counting what is lost, and catalogueID3v2Tag walking a version 2 tag and
 * rebuilding it from the frames it keeps. The helpers here build frame and tag images byte by
 * byte, and rebuilt builds the walk's expected output the same way. TSparseSource serves a source
 * of any size from a few placed parts and counts what it loads, so a test can require that large
 * frames are stepped over rather than read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "audio/id3tags.h"
#include "support/tagfixtures.h"
#include "util/bytesource.h"

using namespace qnlv;
using test::Bytes;

namespace {

// The record as Reset leaves it; later checks rely on its TagMarker being "BAD" and its Title
// "[notag]".
TMPEGAudioRecord resetRecord()
{
    TMPEGAudio item;
    item.Reset();
    return item.Record;
}

bool applyTag(const Bytes& tag, TMPEGAudioRecord& rec)
{
    // Views the first kID3v1Size bytes as a fixed-size span, so tag must hold at least that many;
    // the result says whether the tag was recognised and applied.
    return applyID3v1(std::span<const std::uint8_t, kID3v1Size>(tag.data(), kID3v1Size), rec);
}

// A frame of version 2 (six-byte header) or 3 (plain size, two flag bytes).
Bytes frame22(std::string_view id, const Bytes& payload)
{
    // A version 2 frame: a three-letter id and a three-byte big-endian size; e.g. a 5-byte payload
    // gives size bytes 00 00 05.
    Bytes b;
    test::append(b, id);
    const auto n = payload.size();
    b.insert(b.end(), {std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes frame23(std::string_view id, const Bytes& payload, std::uint8_t flags = 0,
              std::uint64_t claimedSize = 0)
{
    Bytes b;
    test::append(b, id);
    // A nonzero claimedSize replaces the real payload size, to make frames that claim more than
    // they hold; a size of zero cannot be claimed this way.
    const auto n = claimedSize ? claimedSize : payload.size();
    // Plain big-endian size, then a zero first flag byte and the given flags as the second.
    b.insert(b.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                       std::uint8_t(n), 0, flags});
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes text(std::string_view utf8)
{
    // Encoding byte 3, which ID3v2 defines as UTF-8, then the text.
    Bytes b{3};
    test::append(b, utf8);
    return b;
}

Bytes tagOf(int major, const Bytes& body, std::uint8_t flags = 0)
{
    // "ID3", major version, revision 0, flags, then four size bytes that putSyncSafe fills; the
    // size counts the body only.
    Bytes b{'I', 'D', '3', std::uint8_t(major), 0, flags, 0, 0, 0, 0};
    test::putSyncSafe(b, 6, body.size());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// What the walk hands on: the kept frames behind a header without extras,
// and sixteen bytes of padding.
Bytes rebuilt(int major, const std::vector<Bytes>& frames, std::uint8_t flags = 0)
{
    Bytes body;
    for (const auto& f : frames) body.insert(body.end(), f.begin(), f.end());
    // The sixteen zeros follow the kept frames, and the header carries the given flags, none by
    // default.
    body.resize(body.size() + 16, 0);
    return tagOf(major, body, flags);
}

// A source of any size whose bytes are made where they are read: given parts
// at their offsets and 'x' elsewhere. It counts what it loads, so a test can
// tell a skipped frame from a read one.
class TSparseSource final : public TByteSource {
public:
    TSparseSource(std::uint64_t size, std::map<std::uint64_t, Bytes> parts)
        : m_parts(std::move(parts))
    {
        m_size = size;
    }
    // Bytes served by fill, summed over every window.
    std::uint64_t loaded = 0;

protected:
    // Builds a window of up to 4096 bytes at pos, filled with 'x' and overlaid with any part bytes
    // inside it; e.g. a part at 5000 read by fill(4096) lands at window byte 904 onward. Past the
    // end it reports no data.
    bool fill(std::uint64_t pos) override
    {
        if (pos >= m_size) return false;
        const auto len = static_cast<std::size_t>(std::min<std::uint64_t>(4096, m_size - pos));
        m_window.assign(len, 'x');
        for (const auto& [at, bytes] : m_parts)
            for (std::size_t i = 0; i < bytes.size(); ++i)
                if (at + i >= pos && at + i < pos + len) m_window[at + i - pos] = bytes[i];
        loaded += len;
        setWindow(pos, m_window.data(), len);
        return true;
    }

private:
    std::map<std::uint64_t, Bytes> m_parts;
    // Owns the bytes the current window points to; each fill reuses it.
    Bytes m_window;
};

} // namespace

TEST(ID3v1, FieldsTrackAndPadding)
{
    struct Case {
        const char* what;
        Bytes tag;
        const char* title;
        const char* comment;
        int track;
        int genre;
    };
    Bytes blanks = test::id3v1Tag({.Title = "Padded", .Comment = "x", .Genre = 17});
    // Bytes 9 to 32 are the rest of the 30-byte title field after "Padded" at 3 to 8; spaces there
    // must be trimmed away.
    for (std::size_t i = 3 + 6; i < 33; ++i) blanks[i] = ' ';
    Bytes full = test::id3v1Tag({.Genre = 0});
    // Bytes 97 to 126 fill the comment field whole, including byte 125, where version 1.1 keeps a
    // zero before the track, so the tag reads as 1.0 with no track; byte 97 gets 'a' + 97 % 26 =
    // 't', the start of the expected comment.
    for (std::size_t i = 97; i < 127; ++i) full[i] = static_cast<std::uint8_t>('a' + i % 26);
    const Case cases[] = {
        {"1.1 with track", test::id3v1Tag({"Song", "Band", "Disc", "1999", "Note", 7, 17}), "Song",
         "Note", 7, 17},
        {"1.0: comment of 30 bytes", full, "", "tuvwxyzabcdefghijklmnopqrstuvw", 0, 0},
        {"blank padding is not text", blanks, "Padded", "x", 0, 17},
        {"Windows-1252 bytes stay as they are", test::id3v1Tag({.Title = "Caf\xE9"}), "Caf\xE9", "",
         0, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMPEGAudioRecord rec = resetRecord();
        ASSERT_TRUE(applyTag(c.tag, rec));
        EXPECT_EQ(rec.TagMarker.view(), "TAG");
        EXPECT_EQ(rec.Title.view(), c.title);
        EXPECT_EQ(rec.Comment.view(), c.comment);
        EXPECT_EQ(rec.Track, c.track);
        EXPECT_EQ(rec.Genre, c.genre);
    }
    TMPEGAudioRecord rec = resetRecord();
    ASSERT_TRUE(applyTag(test::id3v1Tag({"Song", "Band", "Disc", "1999", "Note", 7, 17}), rec));
    EXPECT_EQ(rec.Artist.view(), "Band");
    EXPECT_EQ(rec.Album.view(), "Disc");
    EXPECT_EQ(rec.Year.view(), "1999");
    // Shorter texts leave no trace of the Reset texts behind them.
    EXPECT_EQ(rec.Title.Chars[4], 0);

    Bytes notATag = test::id3v1Tag({.Title = "Song"});
    // Lower-casing the last letter of the marker makes the tag unrecognised, and the record must
    // keep its Reset texts.
    notATag[2] = 'g';
    TMPEGAudioRecord untouched = resetRecord();
    EXPECT_FALSE(applyTag(notATag, untouched));
    EXPECT_EQ(untouched.TagMarker.view(), "BAD");
    EXPECT_EQ(untouched.Title.view(), "[notag]");
}

TEST(ID3v2, TagSizeFromHeader)
{
    struct Case {
        const char* what;
        Bytes head;
        std::optional<std::uint64_t> size;
    };
    // Sizes are sync-safe, seven bits to a byte: 0x02 0x01 gives 2 × 128 + 1 = 257, plus the
    // ten-byte header. A footer adds ten more only in version 4, while a size byte with its top
    // bit set, version FF, a wrong marker or fewer than ten bytes give no size.
    const Case cases[] = {
        {"v2.3", {'I', 'D', '3', 3, 0, 0, 0, 0, 0x02, 0x01}, 10 + 257},
        {"v2.4 with footer", {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 100}, 10 + 100 + 10},
        {"footer flag before v2.4 means nothing",
         {'I', 'D', '3', 3, 0, 0x10, 0, 0, 0, 100},
         10 + 100},
        {"largest size", {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, 10 + 0x0FFFFFFF},
        {"size byte with the top bit", {'I', 'D', '3', 4, 0, 0, 0, 0, 0x80, 0}, std::nullopt},
        {"version FF", {'I', 'D', '3', 0xFF, 0, 0, 0, 0, 0, 1}, std::nullopt},
        {"not ID3", {'I', 'D', '4', 4, 0, 0, 0, 0, 0, 1}, std::nullopt},
        {"too short", {'I', 'D', '3', 4, 0, 0, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(id3v2TagSize(c.head), c.size);
    }
}

TEST(ID3v2, TextsGoIntoWindows1252AndLossIsCounted)
{
    TTagTexts texts;
    texts.Title = "\xE6\x9D\xB1\xE4\xBA\xAC \xE3\x81\xAE\xE5\xA4\x9C"; // 東京 の夜
    texts.Artist = "Beyonc\xC3\xA9";                                   // é fits
    texts.Album = std::string(40, 'a');
    texts.Year = "2003";
    texts.Comment = "\xE2\x82\xAC 5"; // € fits
    texts.Genre = 17;
    texts.Track = 12;
    TMPEGAudioRecord rec{};
    TTextLoss loss;
    // Each text is cut to its field, 30 bytes for Album here, and the cut is not counted as loss;
    // characters with no Windows-1252 form are dropped and counted.
    applyTagTexts(texts, rec, loss);
    EXPECT_EQ(rec.TagMarker.view(), "ID3");
    // Never a "?" in place of a letter: what fits is kept.
    EXPECT_EQ(rec.Title.view(), " ");
    EXPECT_EQ(rec.Artist.view(), "Beyonc\xE9");
    EXPECT_EQ(rec.Album.view(), std::string(30, 'a'));
    EXPECT_EQ(rec.Year.view(), "2003");
    EXPECT_EQ(rec.Comment.view(), "\x80 5");
    EXPECT_EQ(rec.Genre, 17);
    EXPECT_EQ(rec.Track, 12);
    // One text lost characters, four of them: the four CJK characters of the title, of which only
    // the space survives.
    EXPECT_EQ(loss.Texts, 1u);
    EXPECT_EQ(loss.Chars, 4u);
}

TEST(ID3v2, TextsGoIntoTheCataloguesEncodingCutWhereACharacterEnds)
{
    const auto repeat = [](std::string_view piece, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += piece;
        return s;
    };
    const std::string zhe = "\xD0\x96";           // one Cyrillic letter in UTF-8
    const std::string east = "\xE6\x9D\xB1";      // one CJK character in UTF-8
    const std::string eastSjis = "\x93\x8C";      // the same in Shift-JIS
    const std::string alpha = "\xCE\xB1\xCE\xB2"; // two Greek letters
    struct Case {
        const char* what;
        TEncodingId encoding;
        std::string title;
        std::string stored;
        std::size_t lostTexts, lostChars;
    };
    // Fields hold 30 bytes and a cut falls where a character ends: "a" plus nine three-byte
    // characters is 28 bytes, and a tenth would make 31; in Shift-JIS, "a" plus fourteen two-byte
    // characters is 29, and a fifteenth would make 31.
    const Case cases[] = {
        {"one byte a letter in its code page", TEncodingId::Windows1251, repeat(zhe, 40),
         std::string(30, '\xC6'), 0, 0},
        {"two bytes a letter in UTF-8: fifteen fit", TEncodingId::Utf8, repeat(zhe, 40),
         repeat(zhe, 15), 0, 0},
        {"three bytes a letter: the cut leaves no half", TEncodingId::Utf8, "a" + repeat(east, 12),
         "a" + repeat(east, 9), 0, 0},
        {"two in Shift-JIS: all twelve fit", TEncodingId::Windows932, "a" + repeat(east, 12),
         "a" + repeat(eastSjis, 12), 0, 0},
        {"two bytes in Shift-JIS: the cut leaves no half", TEncodingId::Windows932,
         "a" + repeat(east, 20), "a" + repeat(eastSjis, 14), 0, 0},
        {"Greek in Cyrillic: left out and counted", TEncodingId::Windows1251, alpha + " " + zhe,
         " \xC6", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTagTexts texts;
        texts.Title = c.title;
        TMPEGAudioRecord rec{};
        TTextLoss loss;
        // The last argument picks the target encoding; the previous test leaves it out and gets
        // Windows-1252.
        applyTagTexts(texts, rec, loss, TTextEncoding(c.encoding));
        EXPECT_EQ(rec.Title.view(), c.stored);
        EXPECT_EQ(loss.Texts, c.lostTexts);
        EXPECT_EQ(loss.Chars, c.lostChars);
    }
}

TEST(ID3v2, OnlyTheCataloguesFramesAreKeptWithinLimits)
{
    const Bytes title = frame23("TIT2", text("Title"));
    const Bytes artist = frame23("TPE1", text("Artist"));
    const Bytes album = frame23("TALB", text("Album"));
    // Stored small, said to inflate to 100 MB: a parser would believe it.
    Bytes bomb = {0x06, 0x40, 0x00, 0x01};
    bomb.resize(40, 0x78);
    const Bytes smallZip = [] {
        // Claims 0x40, 64 bytes, when decompressed, which is within the limit.
        Bytes z{0x00, 0x00, 0x00, 0x40};
        z.resize(30, 0x78);
        return z;
    }();
    // Version 4: sync-safe sizes, compression 0x08 with a data length
    // indicator 0x01, encryption 0x04.
    const Bytes title4 = test::id3v2Text("TIT2", "Title");
    const Bytes artist4 = test::id3v2Text("TPE1", "Artist");
    auto flagged4 = [](std::string_view id, std::uint8_t flags, Bytes payload) {
        Bytes f = test::id3v2Frame(id, payload);
        // Byte 9 is the second flag byte of the ten-byte frame header.
        f[9] = flags;
        return f;
    };
    Bytes claim4{0, 0, 0, 0};
    // A sync-safe claim of 100 MiB; smallClaim4's 00 00 01 00 reads sync-safe as 128.
    test::putSyncSafe(claim4, 0, 100u << 20);
    claim4.resize(30, 0x78);
    Bytes smallClaim4{0, 0, 1, 0};
    smallClaim4.resize(30, 0x78);
    // A version 4 frame whose size was written plainly: 256 bytes, which read
    // as sync-safe would be 128.
    Bytes plainSized = test::id3v2Text("TALB", std::string(255, 'y'));
    // Size bytes 00 00 01 00: 256 read plainly, the payload's true length; plainSizedFixed's 00 00
    // 02 00 is 256 read sync-safe.
    plainSized[4] = 0, plainSized[5] = 0, plainSized[6] = 1, plainSized[7] = 0;
    Bytes plainSizedFixed = plainSized;
    plainSizedFixed[6] = 2;
    // Unsynchronised version 3: every 0xFF is followed by a zero on disk.
    const Bytes withFF = frame23("TIT2", {0, 'a', 0xFF, 0xE0, 'b'});
    Bytes withFFOnDisk = withFF;
    // Offset 13 is just after the 0xFF, which sits at payload byte 2 behind the ten-byte frame
    // header.
    withFFOnDisk.insert(withFFOnDisk.begin() + 13, 0);
    // A version 3 extended header: a size of 6 and six bytes after it, ten bytes in all; tag flag
    // 0x40 announces it.
    Bytes extended{0, 0, 0, 6, 0, 0, 0, 0, 0, 0};

    // On a version 3 frame, 0x80 is compression and 0x40 encryption; on a tag, 0x80 is
    // unsynchronisation and 0x40 an extended header, or compression in version 2. The rebuilt tags
    // carry no flags, kept frames are copied as stored, compressed ones included, and an empty
    // result means nothing was returned.
    struct Case {
        const char* what;
        Bytes tag;
        Bytes expected;
    } cases[] = {
        {"pictures and private frames are left out",
         tagOf(3, test::concat({title, frame23("APIC", Bytes(100000, 1)), artist,
                                frame23("PRIV", Bytes(10, 2)), album})),
         rebuilt(3, {title, artist, album})},
        {"compressed beyond the limit, encrypted, and within it",
         tagOf(3, test::concat({frame23("TIT2", bomb, 0x80), artist,
                                frame23("TALB", smallZip, 0x40), frame23("TCON", smallZip, 0x80)})),
         rebuilt(3, {artist, frame23("TCON", smallZip, 0x80)})},
        {"version 4 flags",
         tagOf(4, test::concat({flagged4("TIT2", 0x09, claim4), flagged4("TALB", 0x04, smallZip),
                                flagged4("TCON", 0x09, smallClaim4), artist4})),
         rebuilt(4, {flagged4("TCON", 0x09, smallClaim4), artist4})},
        {"a frame too large to keep is stepped over",
         tagOf(3, test::concat({frame23("TIT2", Bytes(kID3v2FrameLimit + 1, 'z')), artist})),
         rebuilt(3, {artist})},
        {"a plainly sized version 4 frame gets its sync-safe size",
         tagOf(4, test::concat({plainSized, title4})), rebuilt(4, {plainSizedFixed, title4})},
        {"unsynchronised version 3 is decoded",
         tagOf(3, test::concat({withFFOnDisk, artist}), 0x80), rebuilt(3, {withFF, artist})},
        {"extended header", tagOf(3, test::concat({extended, artist}), 0x40), rebuilt(3, {artist})},
        {"version 2",
         tagOf(2, test::concat({frame22("PIC", Bytes(500, 1)), frame22("TT2", text("T"))})),
         rebuilt(2, {frame22("TT2", text("T"))})},
        {"a frame running past the tag ends the walk",
         tagOf(3, test::concat({artist, frame23("TIT2", text("cut"), 0, 1000)})),
         rebuilt(3, {artist})},
        {"version 2 compression cannot be read", tagOf(2, frame22("TT2", text("T")), 0x40), {}},
        {"no tag", frame23("TIT2", text("T")), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryByteSource src(c.tag);
        EXPECT_EQ(catalogueID3v2Tag(src), c.expected);
    }
}

TEST(ID3v2, HostileTagsCostLittleToWalk)
{
    // A frame of 200 MB between two that are kept, in a tag near the largest
    // a header can state: only headers and kept frames are loaded.
    const Bytes artist = frame23("TPE1", text("Artist"));
    const Bytes album = frame23("TALB", text("Album"));
    const std::uint64_t huge = 200u << 20;
    // A header claiming 200 MiB with no payload given, so the source serves 'x' there.
    const Bytes hugeHeader = frame23("TIT2", {}, 0, huge);
    // The album frame starts where the claimed frame would end, and the tag's size is set to end
    // exactly after it.
    const std::uint64_t albumAt = 10 + artist.size() + hugeHeader.size() + huge;
    Bytes head = tagOf(3, {});
    test::putSyncSafe(head, 6, albumAt + album.size() - 10);
    TSparseSource sparse(albumAt + album.size() + 1000,
                         {{0, test::concat({head, artist, hugeHeader})}, {albumAt, album}});
    EXPECT_EQ(catalogueID3v2Tag(sparse), rebuilt(3, {artist, album}));
    // Under 64 KiB loaded out of more than 200 MiB: the claimed frame was stepped over, not read.
    EXPECT_LT(sparse.loaded, 64u * 1024);

    // A million small frames of a kind that is kept: the first few are, and
    // the walk ends with the last header it may visit.
    const Bytes one = test::id3v2Text("TIT2", "abc");
    const Bytes artist4 = test::id3v2Text("TPE1", "Artist");
    const Bytes album4 = test::id3v2Text("TALB", "Album");
    Bytes body;
    body.reserve(one.size() * kID3v2FrameWalkLimit + 40);
    // kID3v2FrameWalkLimit minus one title frames, then artist4 as frame number
    // kID3v2FrameWalkLimit and album4 one past it.
    for (std::size_t i = 0; i + 1 < kID3v2FrameWalkLimit; ++i)
        body.insert(body.end(), one.begin(), one.end());
    body.insert(body.end(), artist4.begin(), artist4.end());
    body.insert(body.end(), album4.begin(), album4.end());
    const Bytes tag = tagOf(4, body);
    TMemoryByteSource many(tag);
    // Only four of the title frames are kept, then artist4 as the last header the walk may visit;
    // album4 is never reached.
    EXPECT_EQ(catalogueID3v2Tag(many), rebuilt(4, {one, one, one, one, artist4}));
}
