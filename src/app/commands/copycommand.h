#pragma once

#include <filesystem>

#include <QString>

#include "catalogue/copyfiles.h"
#include "util/textencoding.h"

namespace qnlv {

class TPrompter;
class Tcatfrm;
class TfrmCopyProgress;
class TfrmFolderSelect;

// Copying the chosen entries' files, disc by disc, to a folder the user
// picks; the window's commands wait meanwhile.
class TCopyCommand {
public:
    explicit TCopyCommand(Tcatfrm& window) : m_window(window) {}
    void run();

private:
    Tcatfrm& m_window;
};

// A path of the file system as the windows show it.
QString pathText(const std::filesystem::path& path);
std::filesystem::path pathFromText(const QString& text);

// The copy's questions as the program's message boxes, its progress in the
// progress window, its policy in the destination dialog.
class TCopyWindows : public TCopyHost {
public:
    TCopyWindows(TPrompter& prompter, TfrmFolderSelect& destination, TfrmCopyProgress& progress,
                 TTextEncoding encoding = {})
        : m_prompter(prompter), m_destination(destination), m_progress(progress),
          m_encoding(encoding)
    {
    }

    bool Cancelled() override;
    TOverwritePolicy Policy() override;
    void SetPolicy(TOverwritePolicy policy) override;
    void ShowProgress(const std::filesystem::path& source, const std::filesystem::path& destination,
                      int total, int done) override;
    TCopyAnswer AskMissingFile(const TMPEGAudio& entry,
                               const std::filesystem::path& source) override;
    TCopyAnswer AskInvalidPath(const TMPEGAudio& entry, std::string_view problem) override;
    TCopyAnswer AskOverwrite(const std::filesystem::path& destination) override;
    TCopyAnswer AskCopyFailed(const std::filesystem::path& source,
                              const std::filesystem::path& destination,
                              const std::string& reason) override;

private:
    TPrompter& m_prompter;
    TfrmFolderSelect& m_destination;
    TfrmCopyProgress& m_progress;
    TTextEncoding m_encoding;
};

// The text of the missing-disc message, shared with the drag.
QString missingFileText(const QString& path, std::string_view volumeLabel,
                        TTextEncoding encoding = {});
// The path that message names for an entry: where its file was looked for,
// or, when that is no place on this system (a Windows path whose disc is
// nowhere), the path as the catalogue stores it.
QString missingPathText(const TMPEGAudio& entry, const std::filesystem::path& lookedAt,
                        TTextEncoding encoding = {});
// Why an entry is skipped whose stored path can name no file: "File " + the
// path as stored, its control characters shown + " cannot be " + action +
// ": its path " + problem + ".".
QString invalidPathText(const TMPEGAudio& entry, std::string_view problem, const char* action,
                        TTextEncoding encoding = {});

} // namespace qnlv
