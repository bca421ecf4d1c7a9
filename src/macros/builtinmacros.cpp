#include "builtinmacros.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>

namespace qnlv {

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

namespace {

std::string padLeft(std::string text, std::size_t width)
{
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string twoDigits(int v)
{
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// num / den to a fixed number of decimals, halves away from zero, in exact
// integer arithmetic so that 44150 Hz reads 44.2 kHz and not 44.1.
std::string formatQuotient(std::int64_t num, std::int64_t den, int decimals, bool grouped)
{
    const TFormatSettings& fs = FormatSettings();
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const bool negative = (num < 0) != (den < 0);
    const std::int64_t n = (num < 0 ? -num : num) * scale;
    const std::int64_t d = den < 0 ? -den : den;
    const std::int64_t q = (2 * n + d) / (2 * d);

    std::string whole = std::to_string(q / scale);
    if (grouped && !fs.ThousandSeparator.empty())
        for (auto i = static_cast<std::ptrdiff_t>(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(static_cast<std::size_t>(i), fs.ThousandSeparator);
    std::string out = negative && q != 0 ? "-" + whole : whole;
    if (decimals > 0) {
        std::string frac = std::to_string(q % scale);
        frac.insert(0, static_cast<std::size_t>(decimals) - frac.size(), '0');
        out += fs.DecimalSeparator + frac;
    }
    return out;
}

} // namespace

std::string formatDateTime(std::string_view pattern, TDateTime value)
{
    const TDateTimeParts p = TryDecodeDateTime(value).value_or(*TryDecodeDateTime(0));
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'' || c == '"') {
            const auto close = pattern.find(c, i + 1);
            const auto end = close == std::string_view::npos ? pattern.size() : close;
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        int field;
        switch (c) {
        case 'd': field = p.Day; break;
        case 'm': field = p.Month; break;
        case 'h': field = p.Hour; break;
        case 'n': field = p.Minute; break;
        case 's': field = p.Second; break;
        case 'y':
            out += run >= 3 ? std::to_string(p.Year) : twoDigits(p.Year % 100);
            i += run;
            continue;
        default:
            out += c;
            ++i;
            continue;
        }
        out += run >= 2 ? twoDigits(field) : std::to_string(field);
        i += run;
    }
    return out;
}

namespace {

TDateTime systemNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    TDateTimeParts p;
    p.Year = local.tm_year + 1900;
    p.Month = local.tm_mon + 1;
    p.Day = local.tm_mday;
    p.Hour = local.tm_hour;
    p.Minute = local.tm_min;
    p.Second = std::min(local.tm_sec, 59); // a leap second is no valid time of day
    return TryEncodeDateTime(p).value_or(0);
}

TClockFunction g_clock = nullptr;

} // namespace

void setMacroClock(TClockFunction clock)
{
    g_clock = clock;
}

TDateTime macroNow()
{
    return g_clock ? g_clock() : systemNow();
}

namespace macrofn {

std::string DurationForm(const TMPEGAudio& item)
{
    const int seconds = item.Record.Duration;
    return std::to_string(seconds % 3600 / 60) + FormatSettings().TimeSeparator +
           twoDigits(seconds % 60);
}

std::string LengthMB(const TMPEGAudio& item)
{
    return padLeft(formatQuotient(item.Record.FileLength, 1048576, 1, false), 20);
}

std::string FileName(const TMPEGAudio& item)
{
    const std::string_view name = item.Record.FileName.view();
    const auto cut = name.find_last_of("\\:");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

} // namespace macrofn

} // namespace qnlv
