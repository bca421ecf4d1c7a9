/*
 * Small helpers over byte strings. They trim blanks, repeat and pad text, format fixed point
 * without the locale, convert times and fold ASCII letter case. Each returns a new string.
 */
#include "stringb.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace qnlv {

std::string StrTrimLeft(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    // An empty text, or one of only blanks, trims to empty.
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string StrTrimRight(std::string_view text)
{
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string StrTrim(std::string_view text)
{
    return StrTrimLeft(StrTrimRight(text));
}

std::string StrReplicate(std::string_view text, int count)
{
    std::string result;
    if (count <= 0) return result;
    // count is positive here, so the size_t cast keeps its value.
    result.reserve(text.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) result.append(text);
    return result;
}

std::string StrPadLeft(std::string_view text, int width, char fill)
{
    if (width <= 0) return std::string();
    const auto w = static_cast<std::size_t>(width);
    // A longer text keeps its first width bytes and gets no fill. StrPadLeft("7", 2, '0') gives
    // "07".
    std::string cut(text.substr(0, w));
    if (cut.size() < w) cut.insert(0, w - cut.size(), fill);
    return cut;
}

std::string StrReal(int width, int decimals, double value)
{
    if (decimals < 0) decimals = 0;
    if (width < 0) width = 0;
    // Not printf: it takes its decimal point from the C library's locale,
    // which the GUI toolkit sets to the user's. to_chars rounds the exact
    // binary value as printf does, so halves that are exact in binary go to
    // even. Its longest fixed text of a double has 309 digits before the point.
    std::string out(320 + static_cast<std::size_t>(decimals), '\0');
    // Example: StrReal(6, 2, 3.14159) gives "  3.14".
    const auto [end, ec] = std::to_chars(out.data(), out.data() + out.size(), value,
                                         std::chars_format::fixed, decimals);
    // A failed conversion gives an empty string rather than a partial text.
    if (ec != std::errc()) return std::string();
    out.resize(static_cast<std::size_t>(end - out.data()));
    if (out.size() < static_cast<std::size_t>(width))
        out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
    return out;
}

std::string SecondsToHMS(int seconds)
{
    if (seconds < 0) seconds = 0;
    // Example: 3725 gives h 1, m 2, s 5, shown as "1:02:05"; hours are neither padded nor capped
    // at 24.
    const int h = seconds / 3600;
    const int m = (seconds - h * 3600) / 60;
    const int s = seconds - h * 3600 - m * 60;
    return std::to_string(h) + ":" + StrPadLeft(std::to_string(m), 2, '0') + ":" +
           StrPadLeft(std::to_string(s), 2, '0');
}

double SecondsToTime(int seconds)
{
    if (seconds < 0 || seconds >= 24 * 3600)
        throw std::out_of_range("Invalid argument to time encode");
    const int h = seconds / 3600;
    const int m = (seconds % 3600) / 60;
    const int s = seconds % 60;
    // Milliseconds of the time over milliseconds per day: 43200 seconds, 12:00:00, gives 0.5.
    return (h * 3600000.0 + m * 60000.0 + s * 1000.0) / 86400000.0;
}

char asciiUpper(char c)
{
    // Bytes outside a..z, including code-page bytes above 0x7F, pass unchanged.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string asciiUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = asciiUpper(c);
    return out;
}

bool asciiEqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return true;
}

} // namespace qnlv
