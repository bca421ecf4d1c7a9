#pragma once

#include <string>
#include <string_view>

namespace qnlv {

// Texts are byte strings in the Windows ANSI code page; "blank" is code 32 only.
std::string StrTrimLeft(std::string_view text);
std::string StrTrimRight(std::string_view text);
std::string StrTrim(std::string_view text);
std::string StrReplicate(std::string_view text, int count);
std::string StrPadLeft(std::string_view text, int width, char fill);
// Fixed point with a "." whatever the locale, right-aligned to at least width.
std::string StrReal(int width, int decimals, double value);

std::string SecondsToHMS(int seconds);
// A time of day as a date-time value (fraction of a day). Throws
// std::out_of_range for 24 hours or more, as the platform's encoder refuses them.
double SecondsToTime(int seconds);

// Letter-case helpers that fold only A..Z and a..z.
char asciiUpper(char c);
char asciiLower(char c);
std::string asciiUpper(std::string_view text);
bool asciiEqualNoCase(std::string_view a, std::string_view b);

} // namespace qnlv
