#pragma once

#include <string>

#include "audio/mpegaudio.h"

namespace qnlv {

// How the value functions write numbers, dates and times. The host fills the
// program-wide settings from the user's locale at start; texts are
// Windows-1252 bytes like every text of the core.
struct TFormatSettings {
    std::string DecimalSeparator = ".";
    std::string ThousandSeparator = ",";
    std::string TimeSeparator = ":";
    std::string ShortDateFormat = "yyyy-mm-dd"; // d, dd, m, mm, yy, yyyy and literal text
    std::string LongTimeFormat = "hh:nn:ss";    // h, hh, n, nn, s, ss and literal text
};

TFormatSettings& FormatSettings();

// Value functions of the built-in rows that the viewer also calls directly to
// fill list columns; untrimmed, as the rows' handlers return them.
namespace macrofn {
std::string DurationForm(const TMPEGAudio& item);
std::string LengthMB(const TMPEGAudio& item);
std::string FileName(const TMPEGAudio& item);
} // namespace macrofn

} // namespace qnlv
