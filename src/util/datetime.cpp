/*
 * Converts between broken-down dates and day-count doubles whose zero is 30 December 1899, and
 * packs and unpacks MS-DOS file dates. Both directions go through a proleptic Gregorian day number
 * counted from 1970, shifted by kEpochOffset. Encoding checks every part before computing
 * anything. Decoding rejects values outside years 1..9999 and then splits the value into a day and
 * rounded milliseconds. The file-date functions pass through these two, so an impossible packed
 * value ends as nullopt.
 */
#include "datetime.h"

#include <algorithm>
#include <cmath>

namespace qnlv {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12 because it indexes the table directly.
    return (m == 2 && isLeap(y)) ? 29 : days[m - 1];
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as months of the year before, so the leap day falls at the end of
    // a counted year.
    y -= m <= 2;
    // Rounds the era down for negative years as well; plain division would round them toward zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// The day number of 1899-12-30 is -25569, so 1970-01-01 encodes as 0 - (-25569) = 25569.
const std::int64_t kEpochOffset = daysFromCivil(1899, 12, 30);

} // namespace

bool IsValidDate(int year, int month, int day)
{
    // The month is checked before daysInMonth runs, and && stops at the first false test, so the
    // table is never indexed out of range.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

std::optional<TDateTime> TryEncodeDateTime(const TDateTimeParts& p)
{
    if (!IsValidDate(p.Year, p.Month, p.Day)) return std::nullopt;
    if (p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 ||
        p.Second > 59 || p.MilliSecond < 0 || p.MilliSecond > 999)
        return std::nullopt;
    const auto days = static_cast<double>(
        daysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day)) -
        kEpochOffset);
    // The time of day as a fraction of a day, for example 12:00 gives 43200000 / 86400000 = 0.5.
    const double time =
        (p.Hour * 3600000.0 + p.Minute * 60000.0 + p.Second * 1000.0 + p.MilliSecond) /
        static_cast<double>(kMsPerDay);
    // Before the epoch the day count is negative while the time still runs
    // forward, so the fraction is subtracted.
    return days >= 0 ? days + time : days - time;
}

std::optional<TDateTimeParts> TryDecodeDateTime(TDateTime value)
{
    // Years 1..9999 lie between these day numbers; anything else is no date.
    if (!std::isfinite(value) || value < -693593.0 || value >= 2958466.0) return std::nullopt;
    // For -1.25 the day is trunc = -1 and the fraction 0.25 gives 6:00, which is how 1899-12-29
    // 06:00 was encoded.
    auto days = static_cast<std::int64_t>(std::trunc(value));
    auto ms = static_cast<std::int64_t>(
        std::llround(std::fabs(value - std::trunc(value)) * static_cast<double>(kMsPerDay)));
    // Rounding can reach a whole day, for example 0.99999999999 rounds to 86400000 ms; the carry
    // moves one day away from zero, matching the sign convention of encoding.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += value >= 0 ? 1 : -1;
    }
    TDateTimeParts p;
    civilFromDays(days + kEpochOffset, p.Year, p.Month, p.Day);
    // A carry at either bound can step outside 1..9999, so the year is checked again.
    if (p.Year < 1 || p.Year > 9999) return std::nullopt;
    p.Hour = static_cast<int>(ms / 3600000);
    p.Minute = static_cast<int>(ms / 60000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.MilliSecond = static_cast<int>(ms % 1000);
    return p;
}

std::uint32_t DateTimeToFileDate(TDateTime value)
{
    const auto p = TryDecodeDateTime(value);
    return p ? PartsToFileDate(*p) : 0;
}

std::uint32_t PartsToFileDate(const TDateTimeParts& p)
{
    if (p.Year < 1980 || p.Year > 2099) return 0;
    // Year offset in 7 bits, month in 4 and day in 5; for example 1980-01-01 gives (1 << 5) | 1 =
    // 0x21.
    const auto date = static_cast<std::uint32_t>(((p.Year - 1980) << 9) | (p.Month << 5) | p.Day);
    const auto time = static_cast<std::uint32_t>((p.Hour << 11) | (p.Minute << 5) |
                                                 (std::min(p.Second, 59) >> 1));
    return (date << 16) | time;
}

std::optional<TDateTime> FileDateToDateTime(std::uint32_t fileDate)
{
    const std::uint32_t date = fileDate >> 16;
    const std::uint32_t time = fileDate & 0xFFFF;
    TDateTimeParts p;
    p.Year = static_cast<int>(date >> 9) + 1980;
    // The fields can hold month 0 or 13..15, day 0, hour up to 31 and seconds up to 62;
    // TryEncodeDateTime rejects all of these.
    p.Month = static_cast<int>((date >> 5) & 15);
    p.Day = static_cast<int>(date & 31);
    p.Hour = static_cast<int>(time >> 11);
    p.Minute = static_cast<int>((time >> 5) & 63);
    p.Second = static_cast<int>(time & 31) * 2;
    return TryEncodeDateTime(p);
}

} // namespace qnlv
