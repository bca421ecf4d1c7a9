/*
 * Writes the list's file paths to a playlist, one CRLF-terminated line each, appending when the
 * file exists and append is set, otherwise replacing it. Filters keep only checked or only valid
 * entries, and paths can be cut to the playlist's folder. Entries with an unusable stored path are
 * skipped and their indexes kept in m_playlistLeftOut; an output error ends in m_lastError.
 */
#include <string>

#include "audio/drives.h"
#include "audiolist.h"
#include "util/atomicfile.h"
#include "util/pending.h"
#include "util/storedpath.h"

namespace qnlv {

int TMPEGAudioList::WritePlaylist(const std::filesystem::path& fileName, bool append,
                                  bool checkedOnly, bool validOnly, bool relativePaths)
{
    m_lastError.clear();
    m_playlistLeftOut.clear();
    // An empty list writes nothing and never opens the file.
    if (Count() == 0) return kResultOk;

    const std::string folder = relativePaths ? storedFolderOf(fileName, TextEncoding) : std::string();
    std::error_code ec;
    const bool appendExisting = append && std::filesystem::exists(fileName, ec);
    TOutputFile out;
    if (!out.open(fileName,
                  appendExisting ? TOutputFile::Mode::Append : TOutputFile::Mode::Replace)) {
        m_lastError = out.errorText();
        return kResultFailed;
    }
    int result = kResultOk;
    bool ok = true;
    std::string line;
    for (int i = 0; ok && i < Count(); ++i) {
        const TMPEGAudio& item = *m_items[static_cast<std::size_t>(i)];
        if (checkedOnly && item.Record.Selection == 0) continue;
        // Pending messages are pumped at indexes that are multiples of ten, reached only by
        // entries passing the check-mark filter.
        if (i % 10 == 0) ProcessPendingMessages();
        line = item.GetFileName();
        if (validOnly && !item.IsValid()) continue;
        if (!StoredPathProblem(line).empty()) {
            m_playlistLeftOut.push_back(i);
            continue;
        }
        if (relativePaths) line = cutFolderPrefix(line, folder);
        // A line starting with "#" is a comment to every player: a relative
        // path that starts so is spelled from the playlist's own folder.
        if (!line.empty() && line.front() == '#') line.insert(0, ".\\");
        // Cancelling stops the loop, yet the lines already written are still committed and
        // kResultCancelled is returned.
        if (OnSaveProgress && !OnSaveProgress(item, i + 1)) {
            result = kResultCancelled;
            break;
        }
        line += "\r\n";
        ok = out.write(line.data(), line.size());
    }
    if (!ok) {
        m_lastError = out.errorText();
        out.discard();
        return kResultFailed;
    }
    if (!out.commit()) {
        m_lastError = out.errorText();
        return kResultFailed;
    }
    return result;
}

} // namespace qnlv
