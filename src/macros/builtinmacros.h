#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "audio/mpegaudio.h"
#include "util/datetime.h"

namespace qnlv {

// How the value functions write numbers, dates and times. The host fills the
// program-wide settings from the user's locale at start; texts are
// Windows-1252 bytes like every text of the core.
//
// Date and time formats are small pattern languages in the Windows style:
//   ShortDateFormat  d, dd    day without / with leading zero
//                    m, mm    month without / with leading zero
//                    yy, yyyy year with two / four digits (a lone y counts as
//                             yy, three or more as yyyy)
//   LongTimeFormat   h, hh    hour 0..23 without / with leading zero
//                    n, nn    minutes;  s, ss  seconds
// Longer runs of d, m, h, n or s count as the two-letter form. Only these
// lower-case letters are fields; every other character is copied, and text
// inside '...' or "..." is copied without its quotes, so a pattern can carry
// letters literally. "/" and ":" are plain characters, not placeholders.
struct TFormatSettings {
    std::string DecimalSeparator = ".";
    std::string ThousandSeparator = ",";
    std::string TimeSeparator = ":";
    std::string ShortDateFormat = "yyyy-mm-dd"; // d, dd, m, mm, yy, yyyy and literal text
    std::string LongTimeFormat = "hh:nn:ss";    // h, hh, n, nn, s, ss and literal text
    std::string Language = "en";                // the locale's BCP 47 tag, for documents
};

TFormatSettings& FormatSettings();

// Value functions of the built-in rows that the viewer also calls directly to
// fill list columns; untrimmed, as the rows' handlers return them.
namespace macrofn {
std::string DurationForm(const TMPEGAudio& item);
std::string LengthMB(const TMPEGAudio& item);
std::string FileName(const TMPEGAudio& item);
// The parts of a stored path and of a volume label that rows FileName and
// VolumeLabel show, as views into the record for callers that run per entry
// over a whole catalogue and must not allocate.
std::string_view fileNamePart(std::string_view storedPath);
std::string_view volumeLabelPart(std::string_view storedLabel);
} // namespace macrofn

// num / den rounded to a number of decimals (halves away from zero), with the
// decimal separator of FormatSettings and, when grouped, its thousands
// separator: the number formats of the value functions, without their field.
std::string formatQuotient(std::int64_t num, std::int64_t den, int decimals, bool grouped);
// The same text appended to out, with the separators given.
void appendQuotient(std::string& out, std::int64_t num, std::int64_t den, int decimals,
                    bool grouped, std::string_view decimalSeparator,
                    std::string_view thousandSeparator);

// A date-time written by one of the patterns above: the date fields of a
// short date format and the time fields of a long time format both work, so
// "yyyymmddhhnnss" is a valid pattern too. A value that is no date at all
// (NaN, beyond year 9999) is written as the date-time 0.
std::string formatDateTime(std::string_view pattern, TDateTime value);

// The clock behind the current-date rows; tests install a fixed one. Null
// restores the system clock (local time).
using TClockFunction = TDateTime (*)();
void setMacroClock(TClockFunction clock);
TDateTime macroNow();

class TMacroDefinitions;
// Appends the built-in rows, in their catalogue order, to table.
void addBuiltinMacros(TMacroDefinitions& table);

} // namespace qnlv
