/*
 * Checks conversion between day-count date values and packed file dates, including the values each
 * side rejects. In a day-count value, 0 is 1899-12-30 and the fraction is the time of day.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/datetime.h"

using namespace qnlv;

namespace {
std::uint32_t packed(int y, int mo, int d, int h, int mi, int s)
{
    // The date goes in the high 16 bits and the time in the low 16, with seconds halved, so 11 and
    // 10 seconds pack alike.
    return (static_cast<std::uint32_t>(((y - 1980) << 9) | (mo << 5) | d) << 16) |
           static_cast<std::uint32_t>((h << 11) | (mi << 5) | (s / 2));
}
} // namespace

TEST(DateTime, KnownDaysSinceEpoch)
{
    EXPECT_DOUBLE_EQ(*TryEncodeDateTime({1899, 12, 30}), 0.0);
    EXPECT_DOUBLE_EQ(*TryEncodeDateTime({1980, 1, 1}), 29221.0);
    EXPECT_DOUBLE_EQ(*TryEncodeDateTime({2000, 1, 1, 12, 0, 0}), 36526.5);
    EXPECT_FALSE(TryEncodeDateTime({2001, 2, 29}));
    // 0.75 of a day is 18 hours.
    const auto p = TryDecodeDateTime(36526.75);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Year, 2000);
    EXPECT_EQ(p->Hour, 18);
}

TEST(DateTime, FileDateRoundTrip)
{
    const auto dt = TryEncodeDateTime({2001, 5, 17, 12, 30, 10});
    ASSERT_TRUE(dt);
    EXPECT_EQ(DateTimeToFileDate(*dt), packed(2001, 5, 17, 12, 30, 10));
    EXPECT_DOUBLE_EQ(*FileDateToDateTime(packed(2001, 5, 17, 12, 30, 10)), *dt);
    // Seconds are kept in two-second steps, rounded down.
    EXPECT_EQ(DateTimeToFileDate(*TryEncodeDateTime({2001, 5, 17, 12, 30, 11})),
              packed(2001, 5, 17, 12, 30, 10));
}

TEST(DateTime, OutOfRangeGivesZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Dates before 1980, dates from 2100 on, and non-finite or huge values must all pack to 0; the
    // last two-second step of 2099 must not.
    for (double v : {*TryEncodeDateTime({1979, 1, 1}), *TryEncodeDateTime({2100, 1, 1}), 0.0, -5.0,
                     nan, inf, -inf, 1e300, -1e300}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(DateTimeToFileDate(v), 0u);
    }
    EXPECT_NE(DateTimeToFileDate(*TryEncodeDateTime({2099, 12, 31, 23, 59, 58})), 0u);
}

TEST(DateTime, ImpossiblePackedValues)
{
    // Each value fits its bit field but is no real date or time.
    EXPECT_FALSE(FileDateToDateTime(packed(2001, 13, 1, 0, 0, 0)));
    EXPECT_FALSE(FileDateToDateTime(packed(2001, 2, 30, 0, 0, 0)));
    EXPECT_FALSE(FileDateToDateTime(packed(2001, 1, 1, 24, 0, 0)));
    EXPECT_FALSE(FileDateToDateTime(0)); // day 0, month 0
}
