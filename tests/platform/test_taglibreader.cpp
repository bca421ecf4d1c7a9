/*
 * Builds ID3v2.2, 2.3 and 2.4 tags byte by byte, with frames in several text encodings, and checks
 * that the small tag catalogueID3v2Tag rebuilds from one reads through TTagLibID3v2Reader as the
 * whole tag does. The helpers nest: text builders make payloads, frame wraps a payload under an id
 * and size, and tag joins frames under a header. The test then feeds each finished tag, both whole
 * and rebuilt, to one reader and compares the seven text fields through expectSame.
 */
#include <gtest/gtest.h>

#include "audio/id3tags.h"
#include "platform/taglibreader.h"
#include "support/tagfixtures.h"
#include "util/bytesource.h"

using namespace qnlv;
using test::Bytes;

namespace {

// Text payloads in each encoding ID3v2 knows; "Caf\u00e9" throughout.
Bytes latin1(std::string_view ascii)
{
    // Encoding byte 0 comes first, then the text with the accent as the single byte 0xE9, so "Caf"
    // gives 00 43 61 66 E9.
    Bytes b{0};
    test::append(b, ascii);
    b.push_back(0xE9);
    return b;
}

Bytes utf16(std::string_view ascii, bool bom)
{
    // Encoding 1 has the byte-order mark FF FE and little-endian units ('C', 0). Encoding 2 has no
    // mark and big-endian units (0, 'C'), as the 2.4 case's label says.
    Bytes b{std::uint8_t(bom ? 1 : 2)};
    if (bom) b.insert(b.end(), {0xFF, 0xFE});
    for (const char c : ascii) {
        if (bom)
            b.insert(b.end(), {std::uint8_t(c), 0});
        else
            b.insert(b.end(), {0, std::uint8_t(c)});
    }
    if (bom)
        b.insert(b.end(), {0xE9, 0});
    else
        b.insert(b.end(), {0, 0xE9});
    return b;
}

Bytes utf8(std::string_view ascii)
{
    Bytes b{3};
    test::append(b, ascii);
    // Encoding 3 writes the accent as the two bytes C3 A9, the same bytes as the expected UTF-8
    // title.
    b.insert(b.end(), {0xC3, 0xA9});
    return b;
}

// A text without the accent, for numbers and genre names.
Bytes plain(std::uint8_t encoding, std::string_view ascii)
{
    Bytes b{encoding};
    test::append(b, ascii);
    return b;
}

Bytes comment(std::uint8_t encoding, std::string_view description, std::string_view text)
{
    // Layout: encoding, three-letter language, description, one zero terminator, then text. A
    // single zero ends the description, which suits the one-byte encodings 0 and 3 that every
    // caller here passes.
    Bytes b{encoding, 'e', 'n', 'g'};
    test::append(b, description);
    b.push_back(0);
    test::append(b, text);
    return b;
}

Bytes frame(int major, std::string_view id, const Bytes& payload)
{
    Bytes b;
    test::append(b, id);
    const auto n = payload.size();
    // The size field differs by version. In 2.2 it is three big-endian bytes after a three-letter
    // id. In 2.3 it is four big-endian bytes plus two zero flag bytes. In 2.4 six zero bytes are
    // added, and test::putSyncSafe fills the size at offset 4.
    if (major == 2) {
        b.insert(b.end(), {std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    } else if (major == 3) {
        b.insert(b.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                           std::uint8_t(n), 0, 0});
    } else {
        b.resize(b.size() + 6, 0);
        test::putSyncSafe(b, 4, n);
    }
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes tag(int major, const std::vector<Bytes>& frames, std::uint8_t flags = 0)
{
    Bytes body;
    for (const auto& f : frames) body.insert(body.end(), f.begin(), f.end());
    // 100 zero bytes of padding follow the frames and count in the tag size.
    body.resize(body.size() + 100, 0);
    if (flags & 0x80) { // unsynchronised: a zero after every 0xFF
        Bytes coded;
        for (const auto c : body) {
            coded.push_back(c);
            // Coding runs after the padding is added, so in the 2.3 case the 70000 bytes of 0xFF
            // in the picture grow to 140000.
            if (c == 0xFF) coded.push_back(0);
        }
        body = coded;
    }
    Bytes b(10 + body.size(), 0);
    // Header: "ID3", major version, revision 0 and flags. Offset 6 holds the size of the coded
    // body, not counting these 10 bytes.
    const std::uint8_t head[] = {'I', 'D', '3', std::uint8_t(major), 0, flags};
    std::copy(std::begin(head), std::end(head), b.begin());
    test::putSyncSafe(b, 6, body.size());
    std::copy(body.begin(), body.end(), b.begin() + 10);
    return b;
}

void expectSame(const TTagTexts& a, const TTagTexts& b)
{
    EXPECT_EQ(a.Title, b.Title);
    EXPECT_EQ(a.Artist, b.Artist);
    EXPECT_EQ(a.Album, b.Album);
    EXPECT_EQ(a.Year, b.Year);
    EXPECT_EQ(a.Comment, b.Comment);
    EXPECT_EQ(a.Genre, b.Genre);
    EXPECT_EQ(a.Track, b.Track);
}

} // namespace

// The tag the scan rebuilds from the catalogue's frames reads as the whole
// tag does, in every version and text encoding.
TEST(TagLibReader, TheRebuiltTagReadsAsTheWholeOne)
{
    const Bytes picture(70000, 0xFF);
    struct Case {
        const char* what;
        Bytes tag;
        const char* title; // UTF-8
    } cases[] = {
        {"2.2 Latin-1 and UTF-16",
         tag(2, {frame(2, "PIC", picture), frame(2, "TT2", latin1("Caf")),
                 frame(2, "TP1", utf16("Art", true)), frame(2, "TAL", latin1("Alb")),
                 frame(2, "TYE", plain(0, "1999")), frame(2, "COM", comment(0, "", "Note")),
                 frame(2, "TCO", plain(0, "(17)")), frame(2, "TRK", plain(0, "3/12"))}),
         "Caf\xC3\xA9"},
        {"2.3 UTF-16, unsynchronised, with a picture",
         tag(3,
             {frame(3, "APIC", picture), frame(3, "TIT2", utf16("Caf", true)),
              frame(3, "TPE1", latin1("Art")), frame(3, "TYER", plain(0, "2001")),
              frame(3, "COMM", comment(0, "desc", "first")),
              frame(3, "COMM", comment(0, "", "plain")), frame(3, "TCON", plain(0, "Rock")),
              frame(3, "TRCK", plain(0, "7"))},
             0x80),
         "Caf\xC3\xA9"},
        {"2.4 UTF-16BE and UTF-8",
         tag(4, {frame(4, "TIT2", utf16("Caf", false)), frame(4, "PRIV", picture),
                 frame(4, "TPE1", utf8("Art")), frame(4, "TALB", utf16("Alb", true)),
                 frame(4, "TDRC", plain(3, "2004-06-01")), frame(4, "TCON", plain(3, "Ambient")),
                 frame(4, "TRCK", plain(3, "12/14")), frame(4, "COMM", comment(3, "", "n"))}),
         "Caf\xC3\xA9"},
    };
    const platform::TTagLibID3v2Reader reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryByteSource src(c.tag);
        const Bytes rebuilt = catalogueID3v2Tag(src);
        // Each case holds a 70000-byte frame (PIC, APIC or PRIV), so a rebuilt tag under 1000
        // bytes shows that frame was left behind.
        EXPECT_LT(rebuilt.size(), 1000u);
        const auto whole = reader.ReadID3v2(c.tag);
        const auto kept = reader.ReadID3v2(rebuilt);
        ASSERT_TRUE(whole && kept);
        EXPECT_EQ(kept->Title, c.title);
        EXPECT_FALSE(kept->Artist.empty());
        // Besides matching the whole tag, the kept tag must have an artist, a genre other than 255
        // and a nonzero track, so expectSame cannot pass on two equally empty results.
        EXPECT_NE(kept->Genre, 255);
        EXPECT_NE(kept->Track, 0);
        expectSame(*whole, *kept);
    }
}
