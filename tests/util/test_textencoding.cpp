#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "util/textcodec.h"
#include "util/textencoding.h"

using namespace qnlv;

namespace {

constexpr TTextEncoding enc(TEncodingId id)
{
    return TTextEncoding(id);
}

std::string byteString(int b)
{
    return std::string(1, static_cast<char>(b));
}

} // namespace

// The catalogues read so far were all taken as Windows-1252; choosing that
// encoding by name must not change a single byte of what they show or store.
TEST(TextEncoding, Windows1252AgreesWithTheExistingCodec)
{
    const TTextEncoding cp1252 = enc(TEncodingId::Windows1252);
    EXPECT_EQ(TTextEncoding(), cp1252);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string bytes = byteString(b);
        const TConverted read = toUtf8(cp1252, bytes);
        EXPECT_EQ(read.text, cp1252ToUtf8(bytes));
        EXPECT_EQ(read.lost, 0u);
        const TConverted written = fromUtf8(cp1252, read.text);
        EXPECT_EQ(written.text, utf8ToCp1252(read.text));
        EXPECT_EQ(written.text, bytes);
        EXPECT_EQ(written.lost, 0u);
    }
    // Japanese, an emoji and a broken sequence, as the old codec counts them.
    const std::string foreign = "\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x8E\xB5-\xC3";
    std::size_t lost = 0;
    const TConverted written = fromUtf8(cp1252, foreign);
    EXPECT_EQ(written.text, utf8ToCp1252(foreign, &lost));
    EXPECT_EQ(written.lost, lost);
    EXPECT_EQ(written.firstLost, 0u);
}

TEST(TextEncoding, ReadsAndWritesEachCodePage)
{
    struct Case {
        TEncodingId id;
        std::string bytes, utf8;
    };
    const Case cases[] = {
        {TEncodingId::Windows1250, "\xA3\xF3\x64\x9F", "\xC5\x81\xC3\xB3\x64\xC5\xBA"}, // Łódź
        {TEncodingId::Windows1251, "\xCF\xE5\xF1\xED\xFF",
         "\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F"}, // Песня
        {TEncodingId::Windows1253, "\xC1\xE8\xDE\xED\xE1",
         "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"},                                 // Αθήνα
        {TEncodingId::Windows1254, "\xFE\x61\x72\x6B\xFD", "\xC5\x9F\x61rk\xC4\xB1"}, // şarkı
        {TEncodingId::Windows1255, "\xF9\xEC\xE5\xED", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        {TEncodingId::Windows1256, "\xD3\xE1\xC7\xE3", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
        {TEncodingId::Windows1257, "R\xEEga", "R\xC4\xABga"}, // Rīga
        // A letter with two marks is a base and a combining mark in the
        // file, one precomposed letter to the reader.
        {TEncodingId::Windows1258, "Vi\xEA\xF2t", "Vi\xE1\xBB\x87t"}, // Việt
        {TEncodingId::Windows874, "\xE4\xB7\xC2", "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2"},
        {TEncodingId::Windows932, "\x93\xFA\x96\x7B\x95\x5C",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xA1\xA8"}, // 日本表, the last with a "\" trail byte
        {TEncodingId::Windows936, "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
        {TEncodingId::Windows949, "\xC7\xD1\xB1\xB9", "\xED\x95\x9C\xEA\xB5\xAD"},
        {TEncodingId::Windows950, "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},
        {TEncodingId::Utf8, "\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xC5\x81\xC3\xB3\x64\xC5\xBA"},
    };
    for (const Case& c : cases) {
        const TTextEncoding e = enc(c.id);
        SCOPED_TRACE(std::string(e.name()));
        const std::string bytes = "a " + c.bytes + " z";
        const std::string utf8 = "a " + c.utf8 + " z";
        const TConverted read = toUtf8(e, bytes);
        EXPECT_EQ(read.text, utf8);
        EXPECT_EQ(read.lost, 0u);
        const TConverted written = fromUtf8(e, utf8);
        EXPECT_EQ(written.text, bytes);
        EXPECT_EQ(written.lost, 0u);
        EXPECT_EQ(written.firstLost, std::string::npos);
    }
}

// Whatever a single-byte page reads, it writes back as the same byte, holes
// of the page included, so opening and saving a catalogue changes nothing.
TEST(TextEncoding, SingleBytePagesRoundTripEveryDefinedByte)
{
    for (const TTextEncoding e : TTextEncoding::all()) {
        if (!e.isSingleByte()) continue;
        SCOPED_TRACE(std::string(e.name()));
        int holes = 0;
        for (int b = 0; b < 256; ++b) {
            SCOPED_TRACE(b);
            const TConverted read = toUtf8(e, byteString(b));
            if (read.lost != 0) {
                ++holes;
                EXPECT_EQ(read.text, "\xEF\xBF\xBD");
                EXPECT_GE(b, 0xA0);
                continue;
            }
            EXPECT_EQ(fromUtf8(e, read.text).text, byteString(b));
        }
        EXPECT_LT(holes, 12);
    }
}

TEST(TextEncoding, ReportsWhatCannotBeCarriedOver)
{
    struct Case {
        TEncodingId id;
        bool toRecord; // direction: UTF-8 to record text, or back
        std::string in, out;
        std::size_t lost, firstLost;
    };
    const Case cases[] = {
        // "Zürich Москва" has no ü in Cyrillic and no Cyrillic in Western.
        {TEncodingId::Windows1251, true, "Z\xC3\xBCrich \xD0\x9C", "Z?rich \xCC", 1, 1},
        {TEncodingId::Windows1252, true, "Z\xC3\xBCrich \xD0\x9C", "Z\xFCrich ?", 1, 8},
        {TEncodingId::Windows932, true, "\xF0\x9F\x8E\xB5\xE6\x97\xA5\xC3", "?\x93\xFA?", 2, 0},
        {TEncodingId::Utf8, true, "ok\xC3", "ok?", 1, 2},
        // A hole in the Greek page, a lead byte cut off at the end, a stray
        // UTF-8 continuation byte.
        {TEncodingId::Windows1253, false, "a\xAA", "a\xEF\xBF\xBD", 1, 1},
        {TEncodingId::Windows932, false, "\x93\xFA\x93", "\xE6\x97\xA5\xEF\xBF\xBD", 1, 2},
        {TEncodingId::Windows936, false, "x\xFF\xD6\xD0", "x\xEF\xBF\xBD\xE4\xB8\xAD", 1, 1},
        {TEncodingId::Utf8, false, "\x80ok", "\xEF\xBF\xBDok", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(enc(c.id).name()) + (c.toRecord ? " write " : " read ") + c.in);
        const TConverted r = c.toRecord ? fromUtf8(enc(c.id), c.in) : toUtf8(enc(c.id), c.in);
        EXPECT_EQ(r.text, c.out);
        EXPECT_EQ(r.lost, c.lost);
        EXPECT_EQ(r.firstLost, c.firstLost);
    }
}

TEST(TextEncoding, ParsesNamesUsersType)
{
    const std::pair<std::string, int> known[] = {
        {"windows-1251", 1251}, {"Windows-1250", 1250}, {"CP1253", 1253}, {"cp874", 874},
        {"1257", 1257},         {"utf-8", 65001},       {"UTF8", 65001},  {"Shift_JIS", 932},
        {"gbk", 936},           {"Big5", 950},          {"cp949", 949},   {"windows1258", 1258},
    };
    for (const auto& [name, codePage] : known) {
        SCOPED_TRACE(name);
        const TEncodingName parsed = parseTextEncoding(name);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        EXPECT_EQ(parsed.encoding->codePage(), codePage);
        EXPECT_TRUE(parsed.error.empty());
        // The name shown is one the parser takes back.
        EXPECT_EQ(parseTextEncoding(parsed.encoding->name()).encoding, parsed.encoding);
    }
    for (const std::string name : {"", "latin1", "windows-1259", "cp", "1251x", "utf-16", "437"}) {
        SCOPED_TRACE(name);
        const TEncodingName parsed = parseTextEncoding(name);
        EXPECT_FALSE(parsed.ok());
        EXPECT_NE(parsed.error.find("'" + name + "'"), std::string::npos) << parsed.error;
    }
}

TEST(TextEncoding, CutsOnlyBetweenCharacters)
{
    struct Case {
        TEncodingId id;
        std::string text;
        std::size_t capacity, fits;
    };
    const std::string lodz = "\xC5\x81\xC3\xB3\x64\xC5\xBA"; // Łódź in UTF-8
    const std::string sjis = "a\x93\xFA\x95\x5C\x95\x5C";    // a日表表
    const Case cases[] = {
        {TEncodingId::Utf8, lodz, 1, 0},
        {TEncodingId::Utf8, lodz, 3, 2},
        {TEncodingId::Utf8, lodz, 4, 4},
        {TEncodingId::Utf8, lodz, 6, 5},
        {TEncodingId::Utf8, lodz, 30, 7},
        {TEncodingId::Utf8, "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5", 7, 4},
        {TEncodingId::Windows932, sjis, 2, 1},
        {TEncodingId::Windows932, sjis, 4, 3},
        // The trail byte 0x5C of 表 is not a character of its own.
        {TEncodingId::Windows932, sjis, 6, 5},
        {TEncodingId::Windows932, "\xB1\x93\xFA", 2, 1}, // a half-width katakana is one byte
        {TEncodingId::Windows936, "\xD6\xD0\xCE\xC4", 3, 2},
        {TEncodingId::Windows1251, "\xCF\xE5\xF1", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(enc(c.id).name()) + " capacity " + std::to_string(c.capacity));
        EXPECT_EQ(fitToCapacity(enc(c.id), c.text, c.capacity), c.fits);
    }
}

// Worker threads fold and export while the window converts for display.
TEST(TextEncoding, ConvertsOnSeveralThreadsAtOnce)
{
    const std::string sjis = "\x93\xFA\x96\x7B\x95\x5C";
    const std::string expected = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xA1\xA8";
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const TConverted r = toUtf8(enc(TEncodingId::Windows932), sjis);
                const TConverted w = fromUtf8(enc(TEncodingId::Windows1258), "Vi\xE1\xBB\x87t");
                if (r.text != expected || w.text != "Vi\xEA\xF2t") ++wrong[t];
            }
        });
    for (auto& th : threads) th.join();
    for (const int w : wrong) EXPECT_EQ(w, 0);
}
