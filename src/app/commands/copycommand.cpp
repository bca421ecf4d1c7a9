/*
 * Turns the copy engine's callbacks into the program's dialogs and starts a copy of the chosen
 * entries. run gathers the chosen entries and orders them by medium. It asks for a destination
 * folder and then hands CopyFiles a TCopyWindows host. CopyFiles calls back into that host for
 * progress, cancellation, the overwrite policy and its questions. Every question goes through the
 * prompter as a message box over the progress window, and answerOf turns the pressed button into a
 * TCopyAnswer.
 */
#include "commands/copycommand.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include "dialogs/copyfolderdialog.h"
#include "dialogs/copyprogressdialog.h"
#include "dialogs/prompter.h"
#include "util/storedpath.h"
#include "util/textcodec.h"
#include "window/cataloguewindow.h"

namespace qnlv {
namespace {

// Buttons with no matching answer, mbOK and mbCancel among them, end at the Cancel return below,
// so closing a question stops the copy.
TCopyAnswer answerOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes:
        return TCopyAnswer::Yes;
    case mbNo:
        return TCopyAnswer::No;
    case mbAll:
        return TCopyAnswer::All;
    case mbRetry:
        return TCopyAnswer::Retry;
    case mbIgnore:
        return TCopyAnswer::Ignore;
    case mbOK:
    case mbCancel:
        break;
    }
    return TCopyAnswer::Cancel;
}

} // namespace

// Decodes the path's native bytes with Qt's file-name codec; pathFromText below goes the other way
// through QFile::encodeName.
QString pathText(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

std::filesystem::path pathFromText(const QString& text)
{
    return std::filesystem::path(QFile::encodeName(text).toStdString());
}

QString missingFileText(const QString& path, std::string_view volumeLabel, TTextEncoding encoding)
{
    // The volume label is stored in the catalogue's encoding, so fromRecord converts it before it
    // joins the text.
    return QStringLiteral("File ") + path + QStringLiteral(" cannot be found.\r\n") +
           QStringLiteral("Please check if disk labeled as ") + fromRecord(encoding, volumeLabel) +
           QStringLiteral(" is in drive.");
}

QString missingPathText(const TMPEGAudio& entry, const std::filesystem::path& lookedAt,
                        TTextEncoding encoding)
{
    // Every place looked at here is absolute; "D:/Music/a.mp3" is not.
    if (lookedAt.is_absolute()) return pathText(lookedAt);
    // A relative lookedAt names no place here, so the message shows the stored file name, decoded
    // from the catalogue's encoding.
    return QString::fromStdString(storedPathText(entry.Record.FileName.view(), encoding));
}

QString invalidPathText(const TMPEGAudio& entry, std::string_view problem, const char* action,
                        TTextEncoding encoding)
{
    // With action "copied" the text reads "File <stored path> cannot be copied: its path
    // <problem>."; problem is read as UTF-8.
    return QStringLiteral("File ") +
           QString::fromStdString(storedPathText(entry.Record.FileName.view(), encoding)) +
           QStringLiteral(" cannot be ") + QLatin1String(action) + QStringLiteral(": its path ") +
           QString::fromUtf8(problem.data(), static_cast<qsizetype>(problem.size())) +
           QLatin1Char('.');
}

bool TCopyWindows::Cancelled()
{
    // Reads the flag the progress window's Cancel button sets, which CopyFiles polls.
    return m_progress.Cancelled;
}

// The overwrite policy lives in the destination dialog, not in this object, so Policy and
// SetPolicy share it there for the whole copy.
TOverwritePolicy TCopyWindows::Policy()
{
    return m_destination.policy();
}

void TCopyWindows::SetPolicy(TOverwritePolicy policy)
{
    m_destination.setPolicy(policy);
}

void TCopyWindows::ShowProgress(const std::filesystem::path& source,
                                const std::filesystem::path& destination, int total, int done)
{
    m_progress.ShowProgress(pathText(source), pathText(destination), total, done);
}

TCopyAnswer TCopyWindows::AskMissingFile(const TMPEGAudio& entry,
                                         const std::filesystem::path& source)
{
    // The message is parented on the progress window, and Retry lets the user insert the named
    // disc and try again.
    return answerOf(m_prompter.message(&m_progress,
                                       missingFileText(missingPathText(entry, source, m_encoding),
                                                       entry.Record.VolumeLabel.view(), m_encoding),
                                       TMsgDlgType::mtError, mbCancel | mbRetry | mbIgnore));
}

TCopyAnswer TCopyWindows::AskInvalidPath(const TMPEGAudio& entry, std::string_view problem)
{
    // No Retry is offered: only Cancel or Ignore.
    return answerOf(m_prompter.message(&m_progress,
                                       invalidPathText(entry, problem, "copied", m_encoding),
                                       TMsgDlgType::mtError, mbCancel | mbIgnore));
}

TCopyAnswer TCopyWindows::AskOverwrite(const std::filesystem::path& destination)
{
    // All answers this and every later clash; it maps to TCopyAnswer::All.
    return answerOf(
        m_prompter.message(&m_progress,
                           QStringLiteral("File ") + pathText(destination) +
                               QStringLiteral(" already exists.\r\nDo you want to owerwrite it? "),
                           TMsgDlgType::mtError, mbYes | mbNo | mbAll));
}

TCopyAnswer TCopyWindows::AskCopyFailed(const std::filesystem::path& source,
                                        const std::filesystem::path& destination,
                                        const std::string& reason)
{
    // The reason text from the copy is decoded as local 8-bit before it is shown.
    return answerOf(m_prompter.message(
        &m_progress,
        QStringLiteral("Error occured while atempting to copy file \r\n") + pathText(source) +
            QStringLiteral(" to \r\n") + pathText(destination) + QStringLiteral("\r\n\r\n") +
            QString::fromLocal8Bit(reason),
        TMsgDlgType::mtError, mbCancel | mbRetry | mbIgnore));
}

void TCopyCommand::run()
{
    const std::vector<const TMPEGAudio*> entries = m_window.chosenEntries();
    // With nothing chosen, no folder dialog appears.
    if (entries.empty()) return;
    const std::unique_ptr<TMPEGAudioList> list = MakeMediumOrderedList(entries);

    TfrmFolderSelect destination(m_window.prompter(), &m_window);
    destination.ebSelectedFolder->setText(m_window.LastCopyDirectory);
    // Rejecting the dialog returns before LastCopyDirectory is changed.
    if (m_window.prompter().run(destination) != QDialog::Accepted) return;
    m_window.LastCopyDirectory = destination.ebSelectedFolder->text();
    // A relative entry such as "out" is resolved against the process's current directory, then
    // given a trailing '/'.
    const QString folder = QDir(m_window.LastCopyDirectory).absolutePath() + QLatin1Char('/');

    // The copy keeps its own list and dialogs.
    Tcatfrm::TLongWork work(m_window);
    TfrmCopyProgress progress(&m_window);
    progress.setWindowTitle(QStringLiteral("Copying..."));
    progress.show();
    TCopyWindows host(m_window.prompter(), destination, progress, m_window.catalogueEncoding());
    // CopyFiles returns when the copy ends, so work, progress and the host stay alive for all of
    // it.
    CopyFiles(*list, pathFromText(folder), host, m_window.fileResolver());
}

} // namespace qnlv
