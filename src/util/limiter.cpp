/*
 * Parses a semicolon-separated limiter field by field and stops at the first missing field.
 * Numeric fields go through parseInt32 and fall back to 0.
 */
#include "limiter.h"

#include <cstdint>

namespace qnlv {
namespace {

// Splits off the text before the first ";"; rest gets what follows it.
std::string_view takeField(std::string_view& rest)
{
    const auto e = rest.find(';');
    std::string_view field = rest.substr(0, e);
    // Without a ';', the whole rest is the field and rest becomes empty. "a;" also leaves rest
    // empty, so a trailing empty field is never read.
    rest = e == std::string_view::npos ? std::string_view() : rest.substr(e + 1);
    return field;
}

} // namespace

std::optional<std::int32_t> parseInt32(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // An empty text, or one of only blanks and a sign, has no digits and fails.
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // The loop stops once the magnitude passes 2^31. This keeps value inside int64 for any
        // number of digits and still lets -2147483648 through.
        if (value > static_cast<std::int64_t>(INT32_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

TLimiter ParseLimiter(std::string_view value)
{
    TLimiter limit;
    std::string_view rest = value;
    limit.Name = std::string(takeField(rest));
    if (rest.empty()) return limit;
    limit.MaxBytes = parseInt32(takeField(rest)).value_or(0);
    if (rest.empty()) return limit;
    const std::string_view unit = takeField(rest);
    if (!unit.empty()) {
        const char u = unit.back();
        // Only the unit's last character counts, so "KB" scales nothing. "2;M" gives 2 * 1048576 =
        // 2097152 bytes, held as a double.
        if (u == 'K' || u == 'k') limit.MaxBytes *= 1024.0;
        if (u == 'M' || u == 'm') limit.MaxBytes *= 1048576.0;
    }
    if (rest.empty()) return limit;
    limit.MaxSeconds = parseInt32(takeField(rest)).value_or(0);
    return limit;
}

} // namespace qnlv
