#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qnlv {

// The ID3v1 genres 0..79, spelled as the program always showed them.
extern const std::array<std::string_view, 80> kGenreNames;

// Codes outside the four-entry tables (damaged files) read "Unknown".
std::string_view genreText(std::uint8_t genre);
std::string_view versionText(std::uint8_t version);
std::string_view layerText(std::uint8_t layer);
std::string_view modeText(std::uint8_t mode);

} // namespace qnlv
