/*
 * Builds a UTF-8 extended M3U playlist from catalogue entries whose files LocateFile finds
 * present, and tallies the rest by reason. Each present entry becomes an #EXTINF line with
 * duration and "Artist - Title", then a path line that is plain, relative to options.relativeTo,
 * or a percent-escaped file URL. Entries left out are counted in TPresentPlaylist as unmounted
 * discs grouped by label, missing files or invalid paths, keeping the first example of the last
 * two; LeftOutTexts turns those tallies into sentences. The output is committed only when
 * something was written without cancellation.
 */
#include "presentfiles.h"

#include <map>

#include "audio/drives.h"
#include "util/atomicfile.h"
#include "util/storedpath.h"
#include "util/textcodec.h"

namespace qnlv {
namespace fs = std::filesystem;

namespace {

// A title holding a line break would end the entry's line early. A control
// byte is never part of a wider character, so it is replaced before reading.
std::string lineText(std::string stored, TTextEncoding encoding)
{
    for (char& c : stored)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    // A default-constructed encoding is read as Windows-1252; any other goes through toUtf8.
    return encoding == TTextEncoding() ? cp1252ToUtf8(stored) : toUtf8(encoding, stored).text;
}

// True only for bytes with no control character that also form valid UTF-8; such a path may be
// written as it stands.
bool isPlainLine(std::string_view bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return isUtf8(bytes);
}

std::string fileUrl(std::string_view path)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += c;
        } else {
            url += '%';
            url += kDigits[b >> 4];
            url += kDigits[b & 15];
        }
    }
    return url;
}

std::string shownText(std::string_view stored, TTextEncoding encoding)
{
    return encoding == TTextEncoding() ? cp1252ToUtf8(stored) : toUtf8(encoding, stored).text;
}

std::string filesCount(int n)
{
    // Singular only for exactly one, so 0 gives "0 files".
    return n == 1 ? "1 file" : std::to_string(n) + " files";
}

void appendEntry(std::string& out, const TMPEGAudio& entry, const fs::path& file,
                 const fs::path& base, TTextEncoding encoding)
{
    out += "#EXTINF:";
    out += std::to_string(entry.Record.Duration.get());
    out += ',';
    const std::string artist = lineText(entry.GetArtist(), encoding);
    const std::string title = lineText(entry.GetTitle(), encoding);
    out += artist;
    // The separator appears only when both texts are present, so a lone artist or title stands
    // alone.
    if (!artist.empty() && !title.empty()) out += " - ";
    out += title;
    out += '\n';
    const std::string& whole = file.native();
    // Players read the list as UTF-8: other bytes reach them only escaped.
    // Some players also take a line for a URL reference, so that "#" starts
    // a fragment, "?" a query and "%" an escape; such a path goes as a URL
    // too, where it means only the file. A name starting with "#", which
    // would be read as a comment, is among them.
    if (!isPlainLine(whole) || whole.find_first_of("#?%") != std::string::npos) {
        out += fileUrl(whole);
    } else if (const fs::path inside = base.empty() ? fs::path() : file.lexically_relative(base);
               !inside.empty() && *inside.begin() != "..") {
        out += inside.native();
    } else {
        out += whole;
    }
    out += '\n';
}

} // namespace

TPresentPlaylist WritePresentPlaylist(std::span<const TMPEGAudio* const> entries,
                                      const fs::path& playlist, const fs::path& catalogueFolder,
                                      TVolumeSnapshot& volumes, const std::atomic<bool>& cancel,
                                      std::atomic<int>& done,
                                      const TPresentPlaylistOptions& options)
{
    TPresentPlaylist result;
    result.encoding = options.encoding;
    std::error_code ec;
    const bool appendExisting = options.append && fs::exists(playlist, ec);
    // A header is needed unless the existing file already has bytes; a size that cannot be read
    // counts as empty.
    const bool hasContent = appendExisting && fs::file_size(playlist, ec) > 0 && !ec;
    fs::path base = options.relativeTo.lexically_normal();
    // A trailing separator, as in "/music/", leaves no filename; dropping it lets
    // lexically_relative compare folder parts alone.
    if (!base.empty() && !base.has_filename()) base = base.parent_path();
    TOutputFile out;
    if (!out.open(playlist, appendExisting ? TOutputFile::Mode::Append : TOutputFile::Mode::Replace,
                  options.followLinks ? TOutputFile::Links::Follow : TOutputFile::Links::Refuse)) {
        result.ok = false;
        result.errorText = out.errorText();
        return result;
    }
    if (!hasContent) out.write("#EXTM3U\n", 8);
    std::map<std::string, int> absent;
    std::string line;
    for (const TMPEGAudio* entry : entries) {
        if (cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            break;
        }
        // done counts every entry looked at, written or not, so progress moves even past absent
        // discs.
        const TLocatedFile found = LocateFile(*entry, catalogueFolder, volumes, options.encoding);
        done.fetch_add(1, std::memory_order_relaxed);
        switch (found.state) {
        case TFileState::Present:
            line.clear();
            appendEntry(line, *entry, found.path, base, options.encoding);
            // A failed write only leaves the switch; the error check after it ends the loop
            // without counting the entry.
            if (!out.write(line.data(), line.size())) break;
            ++result.written;
            break;
        case TFileState::DiscAbsent:
            // A std::map keyed by the stored label groups files per disc and orders the discs by
            // their bytes.
            ++absent[std::string(entry->Record.VolumeLabel.view())];
            ++result.absentFiles;
            break;
        case TFileState::Missing:
            // The post-increment test holds only for the first such entry, so only its path and
            // label are kept.
            if (result.notFound++ == 0) {
                result.firstNotFound = entry->Record.FileName.view();
                result.firstNotFoundLabel = entry->Record.VolumeLabel.view();
            }
            break;
        case TFileState::Invalid:
            if (result.invalid++ == 0) {
                result.firstInvalid = entry->Record.FileName.view();
                result.firstInvalidProblem = found.problem;
            }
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
    // A cancelled run or one that wrote nothing leaves any existing playlist as it was, with ok
    // still true.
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

std::vector<std::string> LeftOutTexts(const TPresentPlaylist& found)
{
    // Caps the discs named: with 23 absent discs, 20 are listed and the sentence ends ", and 3
    // more".
    constexpr std::size_t kDiscsNamed = 20;
    std::vector<std::string> texts;
    if (found.absentFiles > 0) {
        std::string text = filesCount(found.absentFiles) +
                           (found.absentFiles == 1 ? " is on a disc that is not mounted: "
                                                   : " are on discs that are not mounted: ");
        for (std::size_t i = 0; i < found.absentDiscs.size() && i < kDiscsNamed; ++i) {
            const TAbsentDisc& disc = found.absentDiscs[i];
            if (i > 0) text += ", ";
            // An empty label is shown as "(no label)"; others are decoded from the catalogue's
            // encoding.
            text += disc.label.empty() ? std::string("(no label)")
                                       : shownText(disc.label, found.encoding);
            text += " (" + std::to_string(disc.files) + ")";
        }
        if (found.absentDiscs.size() > kDiscsNamed)
            text += ", and " + std::to_string(found.absentDiscs.size() - kDiscsNamed) + " more";
        texts.push_back(text + ".");
    }
    // Only the first missing file is named, with its disc label when it has one.
    if (found.notFound > 0)
        texts.push_back(
            filesCount(found.notFound) +
            (found.notFound == 1 ? " was not found: " : " were not found, among them ") +
            storedPathText(found.firstNotFound, found.encoding) +
            (found.firstNotFoundLabel.empty()
                 ? std::string(" (no disc label)")
                 : " on the disc labelled " + shownText(found.firstNotFoundLabel, found.encoding)) +
            ".");
    if (found.invalid > 0)
        texts.push_back(filesCount(found.invalid) +
                        (found.invalid == 1 ? " was left out: its path "
                                            : " were left out, among them one whose path ") +
                        std::string(found.firstInvalidProblem) + ": " +
                        storedPathText(found.firstInvalid, found.encoding) + ".");
    return texts;
}

} // namespace qnlv
