/*
 * Checks ParseLimiter, which splits a settings value at semicolons into a name, a size, a unit and
 * a number of seconds, and parseInt32, which reads a whole string as a signed 32-bit integer.
 */
#include <gtest/gtest.h>

#include "util/limiter.h"

using namespace qnlv;

TEST(Limiter, ParsesSettingsValues)
{
    struct Case {
        const char* value;
        const char* name;
        double bytes;
        int seconds;
    } cases[] = {
        {"CD-R 74 min;650;M;4440", "CD-R 74 min", 650.0 * 1048576, 4440},
        {"CD;650;MB;4440", "CD", 650, 4440}, // only the unit's last character counts
        {"CD;650;;4440", "CD", 650, 4440},
        {"CD;650;M", "CD", 650.0 * 1048576, 0},
        {"CD;;;4440", "CD", 0, 4440},
        {"CD;650;k", "CD", 650.0 * 1024, 0},
        {"Just a name", "Just a name", 0, 0},
        {"CD;abc;M;x", "CD", 0, 0},
        {"CD; 700;m;80;extra;fields", "CD", 700.0 * 1048576, 80},
        {"CD;99999999999;M;1", "CD", 0, 1}, // beyond 32 bits is not a number
        {";;;", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // A size or seconds field that parseInt32 cannot read counts as 0, and fields past the
        // fourth are ignored.
        const TLimiter l = ParseLimiter(c.value);
        EXPECT_EQ(l.Name, c.name);
        // Unit M or m multiplies the size by 1048576 and k by 1024, so 650 with M gives 681574400
        // bytes; a unit ending in B, or none, leaves the number as it is.
        EXPECT_DOUBLE_EQ(l.MaxBytes, c.bytes);
        EXPECT_EQ(l.MaxSeconds, c.seconds);
    }
}

TEST(Limiter, Int32Reading)
{
    // Leading blanks and a sign are allowed; a trailing blank, hex digits or a value outside the
    // 32-bit range make the result test false.
    EXPECT_EQ(parseInt32("  -12"), -12);
    EXPECT_EQ(parseInt32("+7"), 7);
    EXPECT_EQ(parseInt32("2147483647"), 2147483647);
    EXPECT_EQ(parseInt32("-2147483648"), INT32_MIN);
    EXPECT_FALSE(parseInt32("2147483648"));
    EXPECT_FALSE(parseInt32(""));
    EXPECT_FALSE(parseInt32("-"));
    EXPECT_FALSE(parseInt32("12 "));
    EXPECT_FALSE(parseInt32("0x2"));
}
