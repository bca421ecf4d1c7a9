/*
 * Copies the files behind catalogue entries into one folder, asking the user through a TCopyHost
 * whenever a file cannot simply be copied. MakeMediumOrderedList first puts copies of the entries
 * in volume-label order. A TFileResolver then finds each entry's file over one shared snapshot of
 * the mounted volumes, and CollectFiles or CopyFiles walk the list in that order. CopyFiles hands
 * each file to a TFileCopier, by default CopyFileReplacing. That copier writes a temporary file
 * beside the destination and renames it over the destination only when the copy is whole, with the
 * work on another thread while the caller keeps processing pending messages.
 */
#include "copyfiles.h"

#include "audio/drives.h"
#include "util/atomicfile.h"
#include "util/pending.h"
#include <chrono>
#include <future>

namespace qnlv {
namespace {

namespace fs = std::filesystem;

// The category of CopyFileReplacing's own failure: every code gives the same text, and only code 1
// is ever made.
class TCopyErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "qnlv.copy"; }
    std::string message(int) const override
    {
        return "The source and the destination are the same file.";
    }
};

const std::error_category& copyErrorCategory()
{
    // A function-local static, so every error code made here refers to the one category object,
    // which error codes compare by address.
    static const TCopyErrorCategory category;
    return category;
}

// The copy goes into a file of its own beside the destination, named as the
// output file names its unfinished files: hidden, so that a file manager open
// on the folder does not show it flicker past, short, so that a destination
// of the longest legal name has one, and left by a killed run only until the
// next write into the folder.
std::error_code copyThenRename(const fs::path& source, const fs::path& destination)
{
    std::error_code ec;
    fs::path part;
    // Up to 16 temporary names are tried; only a name already taken moves on to the next, and any
    // other error ends the loop at once.
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        part = TemporaryFileBeside(destination, attempt);
        ec.clear();
        // Created exclusively: never onto a name another process holds.
        fs::copy_file(source, part, fs::copy_options::none, ec);
        if (ec != std::errc::file_exists) break;
    }
    // All 16 names were taken, so nothing was created and nothing needs removing.
    if (ec == std::errc::file_exists) return ec;
    // The destination is replaced only after the copy into the temporary file has completed.
    if (!ec) fs::rename(part, destination, ec);
    // A failed copy or rename may leave the temporary file behind; it is removed, and a failure to
    // remove it does not replace the first error.
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
    }
    return ec;
}

} // namespace

std::unique_ptr<TMPEGAudioList> MakeMediumOrderedList(std::span<const TMPEGAudio* const> entries)
{
    auto list = std::make_unique<TMPEGAudioList>();
    for (const TMPEGAudio* entry : entries) {
        // Add gives each copy the new list's defaults; they are overwritten below with the entry's
        // own, so the copy shows the same texts as the entry.
        TMPEGAudio& copy = list->Add(entry->Record);
        copy.DefaultArtist = entry->DefaultArtist;
        copy.DefaultTitle = entry->DefaultTitle;
        copy.DriveTypes = entry->DriveTypes;
    }
    list->SortTemplate = "%VL%";
    list->SortMode = 1;
    list->Sort();
    return list;
}

TFileResolver MakeCatalogueResolver(const fs::path& catalogueFolder, TTextEncoding encoding)
{
    // One snapshot shared by both lambdas and by every copy of the resolver: the refresh lambda
    // updates it in place, so the locate lambda sees a newly mounted volume after Retry.
    auto volumes = std::make_shared<TVolumeSnapshot>();
    return TFileResolver(
        [volumes, catalogueFolder, encoding](const TMPEGAudio& entry) {
            return LocateFile(entry, catalogueFolder, *volumes, encoding);
        },
        [volumes] { volumes->Refresh(); });
}

bool IsExistingFile(const fs::path& path)
{
    return IsRegularFile(path);
}

TFileListResult CollectFiles(const TMPEGAudioList& ordered, const TFileResolver& resolve)
{
    TFileListResult result;
    for (int i = 0; i < ordered.Count(); ++i) {
        TLocatedFile found = resolve.Locate(ordered.Items(i));
        // The first entry whose path names no file, or whose file is absent, ends the walk; files
        // already found are dropped, so a caller gets either every file or none.
        if (found.state == TFileState::Invalid || !IsExistingFile(found.path)) {
            result.files.clear();
            result.missingIndex = i;
            result.missingPath = std::move(found.path);
            result.problem = found.problem;
            break;
        }
        result.files.push_back(std::move(found.path));
    }
    return result;
}

std::error_code CopyFileReplacing(const fs::path& source, const fs::path& destination)
{
    std::error_code ec;
    // Only a true answer stops the copy; when the two paths cannot be compared, for instance
    // because the destination does not exist yet, the copy goes ahead.
    if (fs::equivalent(source, destination, ec)) return {1, copyErrorCategory()};

    // Without a pending-messages hook the copy runs on this thread with no polling.
    if (!HasPendingMessagesHook()) return copyThenRename(source, destination);
    // The lambda holds references to the arguments; they stay valid because this function does not
    // return before get() has waited for the task.
    auto done = std::async(std::launch::async,
                           [&source, &destination] { return copyThenRename(source, destination); });
    // Polls every 10 ms and processes messages between polls, so windows repaint while a large
    // file is copied.
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        ProcessPendingMessages();
    return done.get();
}

TCopySummary CopyFiles(const TMPEGAudioList& ordered, const fs::path& folder, TCopyHost& host,
                       const TFileResolver& resolve, const TFileCopier& copy)
{
    TCopySummary summary;
    // Temporary files a killed run left in the folder are cleared before new ones are made there.
    RemoveStaleTemporaryFiles(folder);
    const int total = ordered.Count();
    for (int j = 0; j < total && !summary.stopped; ++j) {
        // Cancelled is read before each entry, so a press takes effect between files, never in the
        // middle of one.
        if (host.Cancelled()) {
            summary.stopped = true;
            break;
        }
        const TMPEGAudio& entry = ordered.Items(j);

        TLocatedFile found = resolve.Locate(entry);
        if (found.state == TFileState::Invalid) {
            // No disc the user could insert makes such a path name the file shown.
            if (host.AskInvalidPath(entry, found.problem) == TCopyAnswer::Cancel) {
                summary.stopped = true;
                break;
            }
            ++summary.skipped;
            continue;
        }
        // Ignore goes on with the path as it is; the copy then fails and says why.
        fs::path source = std::move(found.path);
        // Retry refreshes the volume snapshot and looks again; Ignore leaves the loop with the
        // path unchanged, so the copy below fails and AskCopyFailed says why; Cancel stops the
        // run.
        while (!IsExistingFile(source)) {
            const TCopyAnswer answer = host.AskMissingFile(entry, source);
            if (answer == TCopyAnswer::Retry) {
                // The disc may have been inserted while the question was up.
                resolve.Refresh();
                source = resolve.Locate(entry).path;
                continue;
            }
            if (answer == TCopyAnswer::Cancel) summary.stopped = true;
            break;
        }
        if (summary.stopped) break;

        // Only the name part of the source is kept: two entries with the same file name in
        // different folders land on one destination, and the later one meets the overwrite policy.
        const fs::path destination = folder / source.filename();
        // Progress shows j files done before the copy and j + 1 after it, so the count moves only
        // when a file has landed.
        host.ShowProgress(source, destination, total, j);
        ProcessPendingMessages();

        bool wanted = true;
        if (IsExistingFile(destination)) {
            // For Ask, an All answer switches the policy to Always, so no later destination is
            // asked about; any answer but Yes or All skips this entry.
            switch (host.Policy()) {
            case TOverwritePolicy::Always:
                break;
            case TOverwritePolicy::Keep:
                wanted = false;
                break;
            case TOverwritePolicy::Ask: {
                const TCopyAnswer answer = host.AskOverwrite(destination);
                if (answer == TCopyAnswer::All)
                    host.SetPolicy(TOverwritePolicy::Always);
                else if (answer != TCopyAnswer::Yes)
                    wanted = false;
                break;
            }
            }
        }
        ProcessPendingMessages();
        if (!wanted) {
            ++summary.skipped;
            continue;
        }

        // A failed copy is tried again for as long as the user answers Retry; Cancel ends the run,
        // and any other answer counts the entry as skipped.
        for (;;) {
            const std::error_code ec = copy(source, destination);
            if (!ec) {
                ++summary.copied;
                host.ShowProgress(source, destination, total, j + 1);
                ProcessPendingMessages();
                break;
            }
            const TCopyAnswer answer = host.AskCopyFailed(source, destination, ec.message());
            if (answer == TCopyAnswer::Retry) continue;
            if (answer == TCopyAnswer::Cancel)
                summary.stopped = true;
            else
                ++summary.skipped;
            break;
        }
    }
    return summary;
}

} // namespace qnlv
