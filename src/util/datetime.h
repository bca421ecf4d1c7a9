#pragma once

#include <cstdint>
#include <optional>

namespace qnlv {

// Date-time values count days since 30 December 1899; the fraction is the
// time of day. This is the form older catalogue entries store.
using TDateTime = double;

struct TDateTimeParts {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

bool IsValidDate(int year, int month, int day);
std::optional<TDateTime> TryEncodeDateTime(const TDateTimeParts& parts);
// nullopt for NaN, infinities and values outside years 1..9999.
std::optional<TDateTimeParts> TryDecodeDateTime(TDateTime value);

// MS-DOS packed form: high word date, low word time, two-second steps.
// Dates outside 1980..2099, and values that are not dates at all, give 0.
std::uint32_t DateTimeToFileDate(TDateTime value);
// The same from a broken-down time; a leap second counts as the 59th.
std::uint32_t PartsToFileDate(const TDateTimeParts& parts);
// nullopt when the packed value holds an impossible date or time.
std::optional<TDateTime> FileDateToDateTime(std::uint32_t fileDate);

} // namespace qnlv
