#include "presence.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "audio/drives.h"

namespace qnlv::find {

namespace {

struct THash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// Entries looked at between two looks at the stop, when they cost no more
// than a label each.
constexpr std::size_t kStride = 65536;

} // namespace

std::optional<TPresence> findPresence(std::span<const TMPEGAudio* const> entries,
                                      const std::filesystem::path& catalogueFolder,
                                      TVolumeSnapshot& volumes, std::stop_token stop,
                                      TTextEncoding encoding)
{
    TPresence found;
    found.here.assign(entries.size(), 0);
    // A catalogue names few discs many times over, mostly one after another:
    // each label and drive types pair is asked of the volumes once, and an
    // entry like the one before it is answered without a look at the table.
    // The key is the drive types byte followed by the label.
    std::unordered_map<std::string, std::uint8_t, THash, std::equal_to<>> answers;
    std::string key;
    std::string_view lastLabel;
    std::uint8_t lastTypes = 0;
    std::uint8_t lastAnswer = 0;
    bool haveLast = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i % kStride == 0 && stop.stop_requested()) return std::nullopt;
        const TMPEGAudio& item = *entries[i];
        const std::string_view label = item.Record.VolumeLabel.view();
        if (label.empty()) {
            if (stop.stop_requested()) return std::nullopt;
            found.here[i] =
                LocateFile(item, catalogueFolder, volumes, encoding).state == TFileState::Present ? 1 : 0;
            continue;
        }
        if (!haveLast || item.DriveTypes != lastTypes || label != lastLabel) {
            key.assign(1, static_cast<char>(item.DriveTypes));
            key.append(label);
            auto known = answers.find(key);
            if (known == answers.end()) {
                const bool mounted = !volumes.FindDriveByLabel(label, item.DriveTypes, encoding).empty();
                known = answers.emplace(key, mounted ? 1 : 0).first;
            }
            lastLabel = label;
            lastTypes = item.DriveTypes;
            lastAnswer = known->second;
            haveLast = true;
        }
        found.here[i] = lastAnswer;
    }
    for (const auto& [typesAndLabel, mounted] : answers)
        if (mounted) found.labels.push_back(typesAndLabel.substr(1));
    std::sort(found.labels.begin(), found.labels.end());
    found.labels.erase(std::unique(found.labels.begin(), found.labels.end()), found.labels.end());
    return found;
}

} // namespace qnlv::find
