#include "presentfiles.h"

#include <map>

#include "audio/drives.h"
#include "util/atomicfile.h"

namespace qnlv {

TPresentPlaylist WritePresentPlaylist(std::span<const TMPEGAudio* const> entries,
                                      const std::filesystem::path& playlist,
                                      const std::filesystem::path& catalogueFolder,
                                      TVolumeSnapshot& volumes, const std::atomic<bool>& cancel,
                                      std::atomic<int>& done)
{
    TPresentPlaylist result;
    TOutputFile out;
    if (!out.open(playlist, TOutputFile::Mode::Replace)) {
        result.ok = false;
        result.errorText = out.errorText();
        return result;
    }
    std::map<std::string, int> absent;
    std::string line;
    for (const TMPEGAudio* entry : entries) {
        if (cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            break;
        }
        const TLocatedFile found = LocateFile(*entry, catalogueFolder, volumes);
        done.fetch_add(1, std::memory_order_relaxed);
        switch (found.state) {
        case TFileState::Present:
            line.assign(found.path.native());
            line += '\n';
            if (!out.write(line.data(), line.size())) break;
            ++result.written;
            break;
        case TFileState::DiscAbsent:
            ++absent[std::string(entry->Record.VolumeLabel.view())];
            ++result.absentFiles;
            break;
        case TFileState::Missing:
            if (result.notFound++ == 0) result.firstNotFound = found.path;
            break;
        }
        if (!out.errorText().empty()) break;
    }
    for (auto& [label, files] : absent) result.absentDiscs.push_back({label, files});
    if (!out.errorText().empty()) {
        result.ok = false;
        result.errorText = out.errorText();
        out.discard();
        return result;
    }
    if (result.cancelled || result.written == 0) {
        out.discard();
        return result;
    }
    if (!out.commit()) {
        result.ok = false;
        result.errorText = out.errorText();
    }
    return result;
}

} // namespace qnlv
