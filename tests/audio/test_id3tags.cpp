#include <gtest/gtest.h>

#include "audio/id3tags.h"
#include "support/tagfixtures.h"

using namespace qnlv;
using test::Bytes;

namespace {

TMPEGAudioRecord resetRecord()
{
    TMPEGAudio item;
    item.Reset();
    return item.Record;
}

bool applyTag(const Bytes& tag, TMPEGAudioRecord& rec)
{
    return applyID3v1(std::span<const std::uint8_t, kID3v1Size>(tag.data(), kID3v1Size), rec);
}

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
    for (std::size_t i = 3 + 6; i < 33; ++i) blanks[i] = ' ';
    Bytes full = test::id3v1Tag({.Genre = 0});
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
    applyTagTexts(texts, rec, loss);
    EXPECT_EQ(rec.TagMarker.view(), "ID3");
    EXPECT_EQ(rec.Title.view(), "?? ??");
    EXPECT_EQ(rec.Artist.view(), "Beyonc\xE9");
    EXPECT_EQ(rec.Album.view(), std::string(30, 'a'));
    EXPECT_EQ(rec.Year.view(), "2003");
    EXPECT_EQ(rec.Comment.view(), "\x80 5");
    EXPECT_EQ(rec.Genre, 17);
    EXPECT_EQ(rec.Track, 12);
    EXPECT_EQ(loss.Texts, 1u);
    EXPECT_EQ(loss.Chars, 4u);
}
