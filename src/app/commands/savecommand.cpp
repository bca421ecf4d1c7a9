/*
 * Saves the window's list, or only its checked entries, in the form chosen by the Save dialog's
 * file type: an order form, a catalogue, a playlist of the stored paths, or a playlist of the
 * files as found on this computer. run makes the checks all forms share: an empty list, a missing
 * suffix, a playlist over the open catalogue, and the checked-only question. It then dispatches by
 * type. The order form and the catalogue first take contact data from the user, convert it to the
 * catalogue's encoding and build the header block from it. The datafile and stored-playlist
 * writers run through runSave on a worker thread, and reportSave tells the outcome.
 */
#include "commands/savecommand.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include "catalogue/datafile.h"
#include "catalogue/presentfiles.h"
#include "commands/copycommand.h"
#include "commands/hereplaylist.h"
#include "commands/ownerdata.h"
#include "dialogs/contactform.h"
#include "dialogs/ownerdatadialog.h"
#include "dialogs/progressdialog.h"
#include "dialogs/prompter.h"
#include "dialogs/userdatadialog.h"
#include "platform/locations.h"
#include "util/fileio.h"
#include "util/storedpath.h"
#include "util/textcodec.h"
#include "widgets/gauge.h"
#include "window/cataloguewindow.h"

namespace qnlv {
namespace {

// Each value is the dialog's filter position plus one, as run derives it: the order form's filter
// is first and the playlist's second.
enum TSaveType { stOrderForm = 1, stPlaylist = 2, stCatalogue = 3, stHerePlaylist = 4 };

} // namespace

TSaveCommand::TSaveCommand(Tcatfrm& window) : m_window(window)
{
    // Parented on the window, so Qt deletes it with the window; the command keeps only the raw
    // pointer.
    m_dialog = new QFileDialog(&window, QStringLiteral("Save list"));
    m_dialog->setObjectName(QStringLiteral("sdFileSave"));
    m_dialog->setAcceptMode(QFileDialog::AcceptSave);
    m_dialog->setFileMode(QFileDialog::AnyFile);
    m_dialog->setNameFilters(
        {QStringLiteral("MPEG Datafile Order (*.m3d)"), QStringLiteral("WinAmp playlist (*.m3u)")});
    // The preset name carries the order form's suffix, matching the first filter.
    m_dialog->selectFile(QStringLiteral("*.m3d"));
}

void TSaveCommand::run()
{
    // A rejected file leaves the button on over an empty list; a save would
    // write nothing and still say it had.
    if (m_window.AudioList.Count() == 0) {
        m_window.prompter().message(&m_window,
                                    QStringLiteral("The list is empty: there is nothing to save."),
                                    TMsgDlgType::mtInformation, mbOK);
        return;
    }
    // Only the first showing takes the catalogue's folder; later showings keep the folder where
    // the user last went.
    if (!m_dialogShown && !m_window.CurrentFileName.isEmpty()) {
        // Until the user has chosen a folder, the catalogue's own is the likeliest.
        m_dialog->setDirectory(
            platform::folderOf(QFileInfo(m_window.CurrentFileName).absoluteFilePath()));
    }
    m_dialogShown = true;
    if (m_window.prompter().run(*m_dialog) != QDialog::Accepted) return;
    const QStringList chosen = m_dialog->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return;
    // indexOf answers -1 for a filter not in the list, which gives 0, and the check below rejects
    // it like any value outside the enum.
    const int type =
        static_cast<int>(m_dialog->nameFilters().indexOf(m_dialog->selectedNameFilter())) + 1;
    if (type < stOrderForm || type > stHerePlaylist) return;

    QString fileName = chosen.first();
    // A suffix is added only to a name that has none. Example: "songs" with the playlist filter
    // becomes "songs.m3u", and an existing songs.m3u is asked about before it is replaced.
    if (QFileInfo(fileName).suffix().isEmpty()) {
        // The name typed was asked about, not this one.
        fileName += type == stPlaylist       ? QStringLiteral(".m3u")
                    : type == stHerePlaylist ? QStringLiteral(".m3u8")
                                             : QStringLiteral(".m3d");
        if (QFileInfo::exists(fileName) &&
            m_window.prompter().message(
                &m_window,
                QStringLiteral("File ") + fileName +
                    QStringLiteral(" already exists.\r\nDo you want to replace it?"),
                TMsgDlgType::mtWarning, mbYes | mbNo) != mbYes)
            return;
    }

    // A catalogue may be saved over itself; anything else would lose it.
    if ((type == stPlaylist || type == stHerePlaylist) && !m_window.CurrentFileName.isEmpty() &&
        sameFile(pathFromText(fileName), pathFromText(m_window.CurrentFileName))) {
        m_window.prompter().message(&m_window,
                                    QStringLiteral("File ") + fileName +
                                        QStringLiteral(" is the open catalogue; a playlist cannot "
                                                       "replace it.\r\nChoose another file name."),
                                    TMsgDlgType::mtError, mbOK);
        return;
    }

    // The question is asked only when something is checked; otherwise the whole list is saved.
    bool checkedOnly = false;
    if (m_window.listModel()->checkedCount() > 0)
        checkedOnly = m_window.prompter().message(
                          &m_window, QStringLiteral("Do you want to save checked items only?"),
                          TMsgDlgType::mtWarning, mbYes | mbNo) == mbYes;
    // Running out of memory in any writer, including on runSave's worker thread (get rethrows it),
    // is reported by the window instead of leaving run.
    try {
        switch (type) {
        case stOrderForm:
            saveOrderForm(fileName, checkedOnly);
            break;
        case stPlaylist:
            savePlaylist(fileName, checkedOnly);
            break;
        case stCatalogue:
            saveCatalogue(fileName, checkedOnly);
            break;
        case stHerePlaylist:
            saveHerePlaylist(fileName, checkedOnly);
            break;
        }
    } catch (const std::bad_alloc&) {
        m_window.reportOutOfMemory();
    }
}

int TSaveCommand::runSave(const std::function<int()>& write)
{
    // The long-work state lasts to the end of this function, so it covers the restore as well as
    // the writing.
    Tcatfrm::TLongWork work(m_window);
    // The window knows the dialog only until restore clears it. The unique_ptr destroys the dialog
    // afterwards, so the window never holds a pointer to a deleted dialog.
    const auto progress = std::make_unique<TfrmProgress>(&m_window);
    progress->setWindowTitle(QStringLiteral("Saving..."));
    m_window.setProgressDialog(progress.get());
    progress->show();
    QCoreApplication::processEvents();
    // The writing runs on a thread of its own, so that the window answers
    // throughout; the long work keeps the list, its order and its checks as
    // they are meanwhile. The writers report each entry on that thread, and
    // the gauge, which is the window's, follows the count from here.
    std::atomic<int> position{0};
    TMPEGAudioList& list = m_window.AudioList;
    TMPEGAudioList::TSaveProgress windowProgress =
        std::exchange(list.OnSaveProgress, [&position](const TMPEGAudio&, int at) {
            position.store(at, std::memory_order_relaxed);
            return true;
        });
    // Runs on the normal and the throwing path alike. Without it, the list would keep a callback
    // that captures this frame's position after the function returns.
    const auto restore = [&] {
        list.OnSaveProgress = std::move(windowProgress);
        m_window.setProgressDialog(nullptr);
    };
    try {
        std::future<int> job = std::async(std::launch::async, write);
        // Polling every 10 ms moves the gauge and keeps the event loop turning until the writer
        // finishes.
        while (job.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            progress->Gauge->setProgress(position.load(std::memory_order_relaxed));
            QCoreApplication::processEvents();
        }
        // get hands back write's result, or rethrows what write threw; the catch below restores
        // and rethrows it.
        const int result = job.get();
        restore();
        return result;
    } catch (...) {
        restore();
        throw;
    }
}

void TSaveCommand::reportSave(int result, const QString& fileName, const char* confirmation)
{
    // Any result other than kResultOk is a failure, shown with the list's last error text decoded
    // from the local 8-bit encoding.
    if (result == kResultOk) {
        m_window.prompter().message(&m_window, QString::fromLatin1(confirmation),
                                    TMsgDlgType::mtInformation, mbOK);
        return;
    }
    m_window.prompter().message(&m_window,
                                QStringLiteral("File ") + fileName +
                                    QStringLiteral(" could not be saved.\r\n") +
                                    QString::fromLocal8Bit(m_window.AudioList.lastErrorText()),
                                TMsgDlgType::mtError, mbOK);
}

void TSaveCommand::saveOrderForm(const QString& fileName, bool checkedOnly)
{
    // Capacities are bytes in the datafile's fields. The order matches edits and members below,
    // which the loops pair by index.
    static constexpr TSettingField kFields[] = {
        {"Name", 30},    {"City", 30},  {"ZIP", 10}, {"Country", 20},
        {"Address", 30}, {"Phone", 15}, {"Fax", 15}, {"EMail", 30},
    };
    TfrmUserData dialog(&m_window);
    QLineEdit* const edits[] = {dialog.ebName,    dialog.ebCity,  dialog.ebZIP, dialog.ebCountry,
                                dialog.ebAddress, dialog.ebPhone, dialog.ebFax, dialog.ebEmail};
    const TTextEncoding userEncoding = m_window.encodings().userEncoding();
    // The raw setting values are kept, so toSetting can leave an untouched value's bytes as they
    // were.
    std::string stored[std::size(kFields)];
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        stored[i] = m_window.Settings->ReadString("UserInfo", kFields[i].key, "");
        edits[i]->setText(fromSetting(stored[i], userEncoding));
    }
    // Closed with its close box, the dialog goes on like OK.
    m_window.prompter().run(dialog);

    // The order form is written in the catalogue's encoding, which decides
    // where a field is cut; the settings keep what was written.
    const TTextEncoding encoding = m_window.catalogueEncoding();
    TContactData typed;
    std::string TContactData::*const members[] = {
        &TContactData::Name,    &TContactData::City,  &TContactData::ZIP, &TContactData::Country,
        &TContactData::Address, &TContactData::Phone, &TContactData::Fax, &TContactData::EMail};
    static_assert(std::size(members) == std::size(kFields));
    for (std::size_t i = 0; i < std::size(kFields); ++i)
        typed.*members[i] = edits[i]->text().toStdString();
    // storedContact answers nothing when a field cannot be held, and has told the user so. The
    // save then stops before the settings or any file are touched.
    const std::optional<TContactData> data = storedContact(m_window, typed, encoding);
    if (!data) return;
    std::vector<std::pair<std::string, std::string>> values;
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        // The settings get each text as cut for the datafile, decoded back from the catalogue's
        // encoding, so the settings and the saved form agree.
        const QString cut = fromRecord(encoding, (*data).*members[i]);
        values.emplace_back(kFields[i].key, toSetting(cut, stored[i], userEncoding));
    }
    // A refused settings write ends the save; writeSettingsAnswering has already shown why.
    if (!writeSettingsAnswering(m_window, *m_window.Settings, "UserInfo", values)) return;

    // The block is built from the converted fields, so it holds the catalogue's bytes, not the
    // UTF-8 the user typed.
    const std::vector<std::uint8_t> block = makeOrderFormBlock(*data);
    const int result = runSave([&] {
        return m_window.AudioList.WriteDatafile(pathFromText(fileName), false, true, false,
                                                checkedOnly, appIdFor(encoding), hkOrderForm,
                                                kOrderFormBlockSize, block);
    });
    reportSave(result, fileName, "MPEG Audio Datafile Order Form saved");
}

void TSaveCommand::savePlaylist(const QString& fileName, bool checkedOnly)
{
    const int result = runSave([&] {
        return m_window.AudioList.WritePlaylist(pathFromText(fileName), false, checkedOnly, false,
                                                true);
    });
    reportSave(result, fileName, "WinAmp playlist saved.");
    // The left-out indexes refer to entries of the window's list. Only the first is named: for
    // example, 3 left out gives the plural text with "3" and that first entry's stored path.
    const std::vector<int>& leftOut = m_window.AudioList.playlistLeftOut();
    if (result == kResultOk && !leftOut.empty()) {
        const int n = static_cast<int>(leftOut.size());
        m_window.prompter().message(
            &m_window,
            (n == 1 ? QStringLiteral("1 entry was left out of the playlist: its path holds a "
                                     "control character, which would break the list's lines:\r\n")
                    : QStringLiteral("%1 entries were left out of the playlist: their paths hold "
                                     "control characters, which would break the list's "
                                     "lines. The first:\r\n")
                          .arg(n)) +
                QString::fromStdString(
                    storedPathText(m_window.AudioList.Items(leftOut.front()).Record.FileName.view(),
                                   m_window.catalogueEncoding())),
            TMsgDlgType::mtWarning, mbOK);
    }
}

void TSaveCommand::saveHerePlaylist(const QString& fileName, bool checkedOnly)
{
    std::vector<const TMPEGAudio*> entries;
    // Pointers into the window's list, in its order; with checkedOnly false every entry goes in.
    for (const TMPEGAudio* entry : m_window.AudioList.items())
        if (!checkedOnly || entry->isChecked()) entries.push_back(entry);
    const TPresentPlaylist found = writeHerePlaylist(
        m_window, entries, fileName, m_window.catalogueFolder(),
        checkedOnly ? QStringLiteral("The checked entries") : QStringLiteral("All entries"));
    if (found.cancelled) return;
    if (!found.ok) {
        m_window.prompter().message(&m_window,
                                    QStringLiteral("File ") + fileName +
                                        QStringLiteral(" could not be saved.\r\n") +
                                        QString::fromLocal8Bit(found.errorText),
                                    TMsgDlgType::mtError, mbOK);
        return;
    }
    const QString leftOut = leftOutText(found);
    // When no entry was found on this computer, the result is a warning with the reasons, not the
    // confirmation.
    if (found.written == 0) {
        m_window.prompter().message(
            &m_window,
            QStringLiteral("None of these files is on this computer; nothing was "
                           "saved.\r\n") +
                leftOut,
            TMsgDlgType::mtWarning, mbOK);
        return;
    }
    // An empty leftOut means nothing was left out, and the confirmation then has no second line.
    m_window.prompter().message(
        &m_window,
        QStringLiteral("M3U8 playlist saved.") +
            (leftOut.isEmpty() ? QString() : QStringLiteral("\r\n") + leftOut),
        TMsgDlgType::mtInformation, mbOK);
}

void TSaveCommand::saveCatalogue(const QString& fileName, bool checkedOnly)
{
    // The owner dialog shows the title from the window's label. Nothing back means the owner file
    // refused the writing, which has been shown, so the save stops.
    const std::optional<TContactData> typed =
        askCatalogueOwner(m_window, m_window.lblTitle->text());
    if (!typed) return;
    // The entries keep their bytes, so the catalogue keeps its encoding.
    const TTextEncoding encoding = m_window.catalogueEncoding();
    const std::optional<TContactData> data = storedContact(m_window, *typed, encoding);
    if (!data) return;
    // The block is built from the texts converted to the catalogue's encoding, as in the order
    // form.
    const std::vector<std::uint8_t> block = makeOwnerBlock(*data);
    const int result = runSave([&] {
        return m_window.AudioList.WriteDatafile(pathFromText(fileName), false, true, false,
                                                checkedOnly, appIdFor(encoding), hkCatalogue,
                                                kOwnerBlockSize, block);
    });
    reportSave(result, fileName, "MPEG Audio Datafile Catalogue saved");
}

} // namespace qnlv
