#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "audio/drives.h"
#include "catalogue/audiolist.h"

namespace qnlv {

// Copies of the given entries, ordered by volume label ("%VL%", ascending,
// equal labels in the given order), so that the files of one disc follow
// each other and each disc is asked for once.
std::unique_ptr<TMPEGAudioList> MakeMediumOrderedList(std::span<const TMPEGAudio* const> entries);

// Where an entry's file is on this system, and how to take a new look at the
// mounted volumes when the user says a disc was just inserted. The viewer
// passes the catalogue's locating rules; tests pass their own, which may say
// only where to look: whether a file is there is then asked of that path.
class TFileResolver {
public:
    using TLocate = std::function<TLocatedFile(const TMPEGAudio& entry)>;

    TFileResolver() = default;
    template <typename F>
    requires(!std::is_same_v<std::decay_t<F>, TFileResolver> &&
             std::is_same_v<std::invoke_result_t<F&, const TMPEGAudio&>, TLocatedFile>)
        TFileResolver(F locate, std::function<void()> refresh = {})
        : m_locate(std::move(locate)), m_refresh(std::move(refresh))
    {
    }
    template <typename F>
    requires(!std::is_same_v<std::decay_t<F>, TFileResolver> &&
             std::is_invocable_r_v<std::filesystem::path, F&, const TMPEGAudio&> &&
             !std::is_same_v<std::invoke_result_t<F&, const TMPEGAudio&>, TLocatedFile>)
        TFileResolver(F where, std::function<void()> refresh = {})
        : m_locate([where = std::move(where)](const TMPEGAudio& entry) mutable {
              std::filesystem::path path = where(entry);
              const TFileState state =
                  IsRegularFile(path) ? TFileState::Present : TFileState::Missing;
              return TLocatedFile{std::move(path), state};
          }),
          m_refresh(std::move(refresh))
    {
    }

    TLocatedFile Locate(const TMPEGAudio& entry) const { return m_locate(entry); }
    std::filesystem::path operator()(const TMPEGAudio& entry) const { return Locate(entry).path; }
    void Refresh() const
    {
        if (m_refresh) m_refresh();
    }

private:
    TLocate m_locate;
    std::function<void()> m_refresh;
};

// The catalogue's own rules (Windows-1252 paths, relative ones from the
// catalogue's folder, the volume label, letter case), over one look at the
// mounted volumes taken now and shared by every copy of the resolver.
TFileResolver MakeCatalogueResolver(const std::filesystem::path& catalogueFolder,
                                    TTextEncoding encoding = {});

// The files behind an ordered list. A missing file, or a stored path that
// can name none, stops the collection: files stays empty and the entry and
// the path that was looked for (empty for a path that was not) are named.
struct TFileListResult {
    std::vector<std::filesystem::path> files;
    int missingIndex = -1;
    std::filesystem::path missingPath;
    // Why the stored path names no file, when that stopped it; empty for a missing file.
    std::string_view problem;
};
TFileListResult CollectFiles(const TMPEGAudioList& ordered, const TFileResolver& resolve);

// True only for a regular file (or a link to one) as IsRegularFile says:
// never a folder, FIFO, device or file the kernel makes up.
bool IsExistingFile(const std::filesystem::path& path);

enum class TOverwritePolicy { Always, Keep, Ask };

enum class TCopyAnswer { Yes, No, All, Cancel, Retry, Ignore };

// What a copy run asks of the windows around it. Every question blocks until
// the user has answered it.
class TCopyHost {
public:
    virtual ~TCopyHost() = default;
    // Read before each entry; a true stops the run before that entry.
    virtual bool Cancelled() = 0;
    // Read for each existing destination, so that the answer All holds for
    // the rest of the run.
    virtual TOverwritePolicy Policy() = 0;
    virtual void SetPolicy(TOverwritePolicy policy) = 0;
    virtual void ShowProgress(const std::filesystem::path& source,
                              const std::filesystem::path& destination, int total, int done) = 0;
    // Cancel, Retry or Ignore; source is where the entry's file was looked for.
    virtual TCopyAnswer AskMissingFile(const TMPEGAudio& entry,
                                       const std::filesystem::path& source) = 0;
    // Cancel or Ignore for an entry whose stored path names no file, for the
    // reason given (a clause after "its path"); Ignore skips the entry.
    virtual TCopyAnswer AskInvalidPath(const TMPEGAudio& entry, std::string_view problem) = 0;
    // Yes, No or All.
    virtual TCopyAnswer AskOverwrite(const std::filesystem::path& destination) = 0;
    // Cancel, Retry or Ignore; reason is the system's text for the failure.
    virtual TCopyAnswer AskCopyFailed(const std::filesystem::path& source,
                                      const std::filesystem::path& destination,
                                      const std::string& reason) = 0;
};

// Copies one file over whatever is at destination; an empty error is success.
using TFileCopier = std::function<std::error_code(const std::filesystem::path& source,
                                                  const std::filesystem::path& destination)>;

// The copy the viewer uses: the file is copied into a temporary file beside
// the destination and renamed over it only when complete, so a disc pulled
// out mid-file neither leaves half a file nor destroys the one that was
// there. The work runs beside the caller, which keeps processing pending
// messages until it ends, so the windows repaint during a long file.
std::error_code CopyFileReplacing(const std::filesystem::path& source,
                                  const std::filesystem::path& destination);

struct TCopySummary {
    int copied = 0;
    int skipped = 0; // kept by the policy or the answer No, ignored after a failure, or invalid
    bool stopped = false; // the Cancel button or a Cancel answer ended the run
};

// Copies the files of an ordered list into folder (a trailing separator is
// optional). Each file lands directly in folder under the name part of its
// source path.
TCopySummary CopyFiles(const TMPEGAudioList& ordered, const std::filesystem::path& folder,
                       TCopyHost& host, const TFileResolver& resolve,
                       const TFileCopier& copy = CopyFileReplacing);

} // namespace qnlv
