/*
 * Turns the small numeric fields of an MPEG audio record into display text: a genre index into a
 * table of 80 names, and version, layer and mode codes into short texts. Each free function checks
 * its code against its table's size and answers "Unknown" past the end, so a damaged record cannot
 * index outside a table. TMPEGAudio's text getters wrap these in std::string. The yes/no getters
 * return whichever of the caller's two texts matches the flag, so the caller chooses the wording.
 */
#include "genres.h"

#include "mpegaudio.h"

namespace qnlv {

// clang-format off
const std::array<std::string_view, 80> kGenreNames = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock"};
// clang-format on

namespace {
constexpr std::string_view kUnknown = "Unknown";
// Slot 0 of the version and layer tables reads "Unknown", so code 0 shows the same as an
// out-of-range code; version 3, for example, shows "2.5".
constexpr std::array<std::string_view, 4> kVersionTexts = {"Unknown", "1.0", "2.0", "2.5"};
constexpr std::array<std::string_view, 4> kLayerTexts = {"Unknown", "I", "II", "III"};
// No slot here is "Unknown", since the four texts cover codes 0 to 3; only codes 4 and above fall
// back.
constexpr std::array<std::string_view, 4> kModeTexts = {"Stereo", "Joint-Stereo", "Dual-Channel",
                                                        "Single-Channel"};
} // namespace

std::string_view genreText(std::uint8_t genre)
{
    // Genre 17 gives "Rock"; every code from 80 to 255 gives "Unknown".
    return genre < kGenreNames.size() ? kGenreNames[genre] : kUnknown;
}

std::string_view versionText(std::uint8_t version)
{
    return version < kVersionTexts.size() ? kVersionTexts[version] : kUnknown;
}

std::string_view layerText(std::uint8_t layer)
{
    return layer < kLayerTexts.size() ? kLayerTexts[layer] : kUnknown;
}

std::string_view modeText(std::uint8_t mode)
{
    return mode < kModeTexts.size() ? kModeTexts[mode] : kUnknown;
}

std::string TMPEGAudio::GetGenreText() const
{
    return std::string(genreText(Record.Genre));
}

std::string TMPEGAudio::GetLayerText() const
{
    return std::string(layerText(Record.Layer));
}

std::string TMPEGAudio::GetModeText() const
{
    return std::string(modeText(Record.Mode));
}

std::string TMPEGAudio::GetCopyrightText(std::string_view yes, std::string_view no) const
{
    return std::string(Record.Copyright ? yes : no);
}

std::string TMPEGAudio::GetOriginalText(std::string_view yes, std::string_view no) const
{
    return std::string(Record.Original ? yes : no);
}

std::string TMPEGAudio::GetErrorProtectionText(std::string_view yes, std::string_view no) const
{
    return std::string(Record.ErrorProtection ? yes : no);
}

} // namespace qnlv
