#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qnlv {

// A target medium the checked entries should fit on.
struct TLimiter {
    std::string Name;
    double MaxBytes = 0;         // 0 or less: no size limit
    std::int32_t MaxSeconds = 0; // 0 or less: no time limit
};

// "Name;Capacity;Unit;Seconds" with trailing fields optional. Never fails:
// a field that is not a number counts as 0.
TLimiter ParseLimiter(std::string_view value);

// Optional blanks, an optional sign and decimal digits, within the signed
// 32-bit range; nullopt otherwise.
std::optional<std::int32_t> parseInt32(std::string_view text);

} // namespace qnlv
