#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "macros/builtinmacros.h"

using namespace qnlv;

namespace {

// Every test starts from the core's default formats and leaves them so.
class ValueFunctions : public ::testing::Test {
protected:
    void SetUp() override { FormatSettings() = TFormatSettings{}; }
    void TearDown() override { FormatSettings() = TFormatSettings{}; }
};

TMPEGAudio itemWith(int duration, std::int32_t length, std::string_view fileName = "")
{
    TMPEGAudio item;
    item.Record.Duration = static_cast<std::uint16_t>(duration);
    item.Record.FileLength = length;
    item.Record.FileName.assign(fileName);
    return item;
}

TDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return *TryEncodeDateTime({y, mo, d, h, mi, s, 0});
}

} // namespace

TEST_F(ValueFunctions, DurationFormDropsTheHours)
{
    EXPECT_EQ(macrofn::DurationForm(itemWith(245, 0)), "4:05");
    EXPECT_EQ(macrofn::DurationForm(itemWith(3725, 0)), "2:05");
    EXPECT_EQ(macrofn::DurationForm(itemWith(0, 0)), "0:00");
    EXPECT_EQ(macrofn::DurationForm(itemWith(65535, 0)), "12:15");
    FormatSettings().TimeSeparator = ".";
    EXPECT_EQ(macrofn::DurationForm(itemWith(245, 0)), "4.05");
}

TEST_F(ValueFunctions, LengthMBIsTwentyWideWithOneDecimal)
{
    EXPECT_EQ(macrofn::LengthMB(itemWith(0, 4 * 1048576)), std::string(17, ' ') + "4.0");
    EXPECT_EQ(macrofn::LengthMB(itemWith(0, 1536)), std::string(17, ' ') + "0.0");
    // A quarter megabyte is an exact half at one decimal: away from zero.
    EXPECT_EQ(macrofn::LengthMB(itemWith(0, 262144)), std::string(17, ' ') + "0.3");
    EXPECT_EQ(macrofn::LengthMB(itemWith(0, INT32_MAX)), std::string(14, ' ') + "2048.0");
    EXPECT_EQ(macrofn::LengthMB(itemWith(0, -3 * 1048576)), std::string(16, ' ') + "-3.0");
    FormatSettings().DecimalSeparator = ",";
    FormatSettings().ThousandSeparator = ".";
    EXPECT_EQ(macrofn::LengthMB(itemWith(0, INT32_MAX)), std::string(14, ' ') + "2048,0");
}

TEST_F(ValueFunctions, FileNameIsTheTextAfterTheLastBackslashOrColon)
{
    EXPECT_EQ(macrofn::FileName(itemWith(0, 0, "D:\\Music\\CD 1\\Song.mp3")), "Song.mp3");
    EXPECT_EQ(macrofn::FileName(itemWith(0, 0, "D:Song.mp3")), "Song.mp3");
    EXPECT_EQ(macrofn::FileName(itemWith(0, 0, "Song.mp3")), "Song.mp3");
    EXPECT_EQ(macrofn::FileName(itemWith(0, 0, "D:\\Music\\")), "");
    EXPECT_EQ(macrofn::FileName(itemWith(0, 0, "  Song.mp3  ")), "  Song.mp3  "); // untrimmed
}

TEST(FormatDateTime, PatternsByTheirLetters)
{
    const TDateTime t = at(2001, 5, 7, 9, 3, 4);
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"yyyy-mm-dd", "2001-05-07"},
        {"d/m/yy", "7/5/01"},
        {"dd.mm.yyyy", "07.05.2001"},
        {"y", "01"},
        {"hh:nn:ss", "09:03:04"},
        {"h:n:s", "9:3:4"},
        {"yyyymmddhhnnss", "20010507090304"},
        {"'day' d", "day 7"},
        {"\"d\"d", "d7"},
        {"dd 'unclosed", "07 unclosed"},
        {"D M Y x", "D M Y x"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(formatDateTime(c.pattern, t), c.expected);
    }
    EXPECT_EQ(formatDateTime("yyyymmddhhnnss", 0), "18991230000000");
    EXPECT_EQ(formatDateTime("yyyy-mm-dd", std::nan("")), "1899-12-30");
}
