/*
 * Checks the string helpers: trimming of spaces only, left padding that also cuts, repetition,
 * fixed-width real formatting, and conversions of a count of seconds.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "util/stringb.h"

using namespace qnlv;

TEST(Stringb, TrimCountsOnlyBlanks)
{
    EXPECT_EQ(StrTrim("  12.5 MB  "), "12.5 MB");
    EXPECT_EQ(StrTrim("   "), "");
    EXPECT_EQ(StrTrimLeft("  a "), "a ");
    EXPECT_EQ(StrTrimRight("  a "), "  a");
    EXPECT_EQ(StrTrim("\ta\t"), "\ta\t"); // tabs are not blanks
}

TEST(Stringb, PadReplicateAndReal)
{
    EXPECT_EQ(StrPadLeft("7", 2, '0'), "07");
    // A text longer than the width keeps its first characters: "123" at width 2 gives "12".
    EXPECT_EQ(StrPadLeft("123", 2, '0'), "12");
    EXPECT_EQ(StrReplicate("ab", 3), "ababab");
    EXPECT_EQ(StrReplicate("ab", 0), "");
    EXPECT_EQ(StrReplicate("ab", -2), "");
    EXPECT_EQ(StrReal(5, 1, 3.14159), "  3.1");
    // A width too small is widened instead of cutting digits: 1000.04 needs six characters.
    EXPECT_EQ(StrReal(5, 1, 1000.04), "1000.0");
    EXPECT_EQ(StrReal(5, 1, 0), "  0.0");
    EXPECT_EQ(StrReal(5, 1, 1536.0), "1536.0");
}

TEST(Stringb, SecondsToHMSHasNoDayLimit)
{
    EXPECT_EQ(SecondsToHMS(0), "0:00:00");
    EXPECT_EQ(SecondsToHMS(3725), "1:02:05");
    EXPECT_EQ(SecondsToHMS(25 * 3600), "25:00:00");
}

TEST(Stringb, SecondsToTimeIsATimeOfDay)
{
    EXPECT_DOUBLE_EQ(SecondsToTime(3725), (3600.0 + 120 + 5) / 86400.0);
    EXPECT_DOUBLE_EQ(SecondsToTime(0), 0.0);
    // A whole day or more is no time of day and throws.
    EXPECT_THROW(SecondsToTime(24 * 3600), std::out_of_range);
}
