/*
 * Plays catalogue entries by handing files to the desktop's own application. playEntry resolves
 * one entry through the window's file resolver, then either opens the file, reports a stored path
 * that cannot be used, or names the missing file and the disc it is on. playChecked gathers the
 * checked entries and writes them, as found on this computer, into a temporary playlist in the
 * user's cache folder. It then opens that playlist; with nothing checked, it plays the focused row
 * instead. Every message goes through the window's prompter.
 */
#include "commands/playcommand.h"

#include <QPointer>

#include "catalogue/presentfiles.h"
#include "commands/copycommand.h"
#include "commands/hereplaylist.h"
#include "dialogs/prompter.h"
#include "platform/locations.h"
#include "platform/shell.h"
#include "util/fileio.h"
#include "util/storedpath.h"
#include "window/cataloguewindow.h"

namespace qnlv {
namespace {

QString noPlayerText(const QString& path)
{
    // The same warning serves a single file and a playlist, so it names whatever path was handed
    // to the opener.
    return QStringLiteral("No application is set up on this system to open ") + path +
           QStringLiteral(".\r\nInstall a player, or choose one for files of this kind in the "
                          "desktop's settings.");
}

// The disc to insert, after the sentence that says the file is missing.
QString discSentence(const TMPEGAudio& entry, TTextEncoding encoding)
{
    const std::string_view label = entry.Record.VolumeLabel.view();
    // An empty label gets a sentence of its own rather than naming a blank disc.
    if (label.empty()) return QStringLiteral("\r\nIts disc has no label.");
    return QStringLiteral("\r\nIt is on the disc labelled ") + fromRecord(encoding, label) +
           QLatin1Char('.');
}

} // namespace

void openForUser(Tcatfrm& window, const QString& path, const QString& noApplicationText)
{
    // The opener may answer after the window has closed. The QPointer is null by then, so a late
    // answer shows nothing instead of reaching a destroyed window.
    QPointer<Tcatfrm> alive(&window);
    auto sayNone = [alive, noApplicationText] {
        if (alive)
            alive->prompter().message(alive, noApplicationText, TMsgDlgType::mtWarning, mbOK);
    };
    // sayNone runs at once when the opener fails at once, and is handed over for an answer that
    // comes later; either way the user sees the same warning.
    if (!platform::openWithUserApplication(path, sayNone)) sayNone();
}

void TPlayCommand::playEntry(const TMPEGAudio& entry)
{
    TPrompter& prompter = m_window.prompter();
    const TLocatedFile found = m_window.fileResolver().Locate(entry);
    // Invalid means the stored path gives no usable path here. The resolver's problem goes into
    // the message, and nothing is opened.
    if (found.state == TFileState::Invalid) {
        prompter.message(
            &m_window,
            invalidPathText(entry, found.problem, "played", m_window.catalogueEncoding()),
            TMsgDlgType::mtError, mbOK);
        return;
    }
    const std::filesystem::path& path = found.path;
    // A resolved path with no file there falls through to the not-found message, which names the
    // stored name, not the resolved path.
    if (IsExistingFile(path)) {
        openForUser(m_window, pathText(path), noPlayerText(pathText(path)));
        return;
    }
    prompter.message(&m_window,
                     QStringLiteral("File: ") +
                         QString::fromStdString(storedPathText(entry.Record.FileName.view(),
                                                               m_window.catalogueEncoding())) +
                         QStringLiteral(" not found.") +
                         discSentence(entry, m_window.catalogueEncoding()),
                     TMsgDlgType::mtInformation, mbOK);
}

void TPlayCommand::playChecked()
{
    TPrompter& prompter = m_window.prompter();
    const TAudioListModel* model = m_window.listModel();
    // With nothing checked, the focused row is played; item answers null when no row has focus,
    // and then nothing happens.
    if (model->checkedCount() == 0) {
        if (const TMPEGAudio* entry = model->item(m_window.focusedRow())) playEntry(*entry);
        return;
    }
    std::vector<const TMPEGAudio*> entries;
    entries.reserve(static_cast<std::size_t>(model->checkedCount()));
    // Walks the list itself in its order; the checked count only sizes the vector.
    for (const TMPEGAudio* entry : m_window.AudioList.items())
        if (entry->isChecked()) entries.push_back(entry);
    const QString playlist = platform::temporaryPlaylistFile(platform::userCacheFolder());
    if (playlist.isEmpty()) {
        prompter.message(&m_window,
                         QStringLiteral("The playlist could not be written: ") +
                             platform::userCacheFolder() +
                             QStringLiteral(" is not a folder of this user's own."),
                         TMsgDlgType::mtError, mbOK);
        return;
    }

    // The player gets the files where they are on this system: the stored
    // texts name Windows drives and bytes in the catalogue's encoding, which
    // a player here would not find.
    TPresentPlaylistOptions options;
    options.followLinks = false;
    const TPresentPlaylist found =
        writeHerePlaylist(m_window, entries, playlist, m_window.catalogueFolder(),
                          QStringLiteral("The checked entries"), options);
    // A cancel inside writeHerePlaylist ends the command without a message.
    if (found.cancelled) return;
    if (!found.ok) {
        prompter.message(&m_window,
                         QStringLiteral("The playlist ") + playlist +
                             QStringLiteral(" could not be written.\r\n") +
                             QString::fromLocal8Bit(found.errorText),
                         TMsgDlgType::mtError, mbOK);
        return;
    }
    // Entries left out are reported before the player starts, and the player gets the playlist
    // only when at least one entry was written to it.
    if (found.absentFiles > 0 || found.notFound > 0 || found.invalid > 0)
        prompter.message(&m_window, leftOutText(found), TMsgDlgType::mtInformation, mbOK);
    if (found.written > 0) openForUser(m_window, playlist, noPlayerText(playlist));
}

} // namespace qnlv
