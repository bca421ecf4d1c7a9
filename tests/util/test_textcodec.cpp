/*
 * Checks conversions between Windows-1252 and UTF-8, the count of characters lost going to
 * Windows-1252, strict UTF-8 checking, escaped display of bad bytes, and how setting values keep
 * the encoding they were stored in.
 */
#include <gtest/gtest.h>

#include "util/textcodec.h"

using namespace qnlv;

TEST(TextCodec, Windows1252ToUtf8AndBack)
{
    const std::string bytes = "Caf\xE9 \x80 \x93quoted\x94 \x81";
    const std::string utf8 = cp1252ToUtf8(bytes);
    EXPECT_EQ(utf8, "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D \xC2\x81");
    std::size_t lost = 99;
    // Every byte of the input, 0x81 included, comes back unchanged, so nothing counts as lost.
    EXPECT_EQ(utf8ToCp1252(utf8, &lost), bytes);
    EXPECT_EQ(lost, 0u);
}

TEST(TextCodec, UnmappableCharactersBecomeQuestionMarks)
{
    std::size_t lost = 0;
    // Japanese, an emoji and a broken sequence.
    EXPECT_EQ(utf8ToCp1252("\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x8E\xB5-\xC3", &lost), "?\?-?-?");
    // Each question mark in the result counts once: four in all.
    EXPECT_EQ(lost, 4u);
}

TEST(TextCodec, StrictUtf8AndEscapedDisplay)
{
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x8E\xB5", true},
        {"Z\xFCrich", false},          // Windows-1252
        {"\xC0\xAF", false},           // overlong "/"
        {"\xED\xA0\x80", false},       // a surrogate
        {"\xF4\x90\x80\x80", false},   // above U+10FFFF
        {"\xE2\x82", false},           // cut short
    };
    for (const auto& [bytes, valid] : cases) EXPECT_EQ(isUtf8(bytes), valid) << bytes;
    // Valid sequences stay as they are; each byte of a broken one is shown as \x with two
    // uppercase hex digits.
    EXPECT_EQ(utf8WithEscapes("Z\xFCrich \xC3\xA9\xE2\x82"), "Z\\xFCrich \xC3\xA9\\xE2\\x82");
}

// A settings file from Windows holds Windows-1252; one written here, UTF-8.
TEST(TextCodec, SettingValuesKeepTheirEncoding)
{
    EXPECT_EQ(settingToUtf8("Z\xFCrich"), "Z\xC3\xBCrich");
    EXPECT_EQ(settingToUtf8("Z\xC3\xBCrich"), "Z\xC3\xBCrich");
    struct Case {
        std::string typed, stored, written;
    };
    const Case cases[] = {
        {"Z\xC3\xBCrich", "Z\xFCrich", "Z\xFCrich"},              // untouched, Windows-1252
        {"Z\xC3\xBCrich", "Z\xC3\xBCrich", "Z\xC3\xBCrich"},      // untouched, UTF-8
        {"B\xC3\xA9ziers", "Z\xFCrich", "B\xC3\xA9ziers"},       // changed
        {"B\xC3\xA9ziers", "", "B\xC3\xA9ziers"},               // new value
        {"B\xC3\xA9ziers", "Z\xC3\xBCrich", "B\xC3\xA9ziers"},  // UTF-8 file stays UTF-8
    };
    // When the typed text equals the stored value read as UTF-8, the stored bytes are written back
    // unchanged, so a Windows-1252 file keeps Windows-1252; otherwise the typed UTF-8 is written.
    for (const auto& c : cases) EXPECT_EQ(settingFromUtf8(c.typed, c.stored), c.written) << c.typed;
}
