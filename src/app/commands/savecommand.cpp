// The catalogue window's commands on entries: details, playing, saving,
// copying, dragging, and the About box and help.
#include <atomic>
#include <chrono>
#include <future>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include "audio/drives.h"
#include "dialogs/aboutdialog.h"
#include "catalogue/datafile.h"
#include "catalogue/presentfiles.h"
#include "window/cataloguewindow.h"
#include "commands/copycommand.h"
#include "dialogs/contactform.h"
#include "dialogs/detailsdialog.h"
#include "commands/dragcommand.h"
#include "dialogs/copyprogressdialog.h"
#include "dialogs/progressdialog.h"
#include "dialogs/ownerdatadialog.h"
#include "dialogs/userdatadialog.h"
#include "dialogs/copyfolderdialog.h"
#include "widgets/gauge.h"
#include "help/helpviewer.h"
#include "window/listmodel.h"
#include "platform/locations.h"
#include "platform/shell.h"
#include "dialogs/prompter.h"
#include "util/fileio.h"
#include "util/pending.h"
#include "util/storedpath.h"
#include "util/textcodec.h"

namespace qnlv {
namespace {

// The identifier every datafile of this viewer carries: its length, then the name.
constexpr std::string_view kAppId = "\x07QNLV1.6";

enum TSaveType { stOrderForm = 1, stPlaylist = 2, stCatalogue = 3, stHerePlaylist = 4 };

std::string toCp1252(const QString& text)
{
    return utf8ToCp1252(text.toStdString());
}

// The user's texts in settings files: UTF-8 from here, Windows-1252 from
// Windows; written back, an untouched value keeps its bytes.
QString fromSetting(const std::string& value)
{
    return QString::fromStdString(settingToUtf8(value));
}

std::string toSetting(const QString& text, const std::string& stored)
{
    return settingFromUtf8(text.toStdString(), stored);
}

// Which discs to insert for the entries left out of a playlist, and how many
// files are missing where their disc is.
QString leftOutText(const TPresentPlaylist& found)
{
    QStringList lines;
    for (const std::string& text : LeftOutTexts(found)) lines << QString::fromStdString(text);
    return lines.join(QStringLiteral("\r\n"));
}

QString noPlayerText(const QString& path)
{
    return QStringLiteral("No application is set up on this system to open ") + path +
           QStringLiteral(".\r\nInstall a player, or choose one for files of this kind in the "
                          "desktop's settings.");
}

// Finds the entries' files and writes the playlist for this computer beside
// the window, which stays painted; a progress window with Cancel shows once
// the work has taken long enough to be worth one. The entries and every
// label they may need are taken before the work starts, so the search reads
// nothing the window may change.
TPresentPlaylist writeHerePlaylist(Tcatfrm& window, const std::vector<const TMPEGAudio*>& entries,
                                   const QString& playlist, const std::filesystem::path& folder,
                                   const QString& source,
                                   const TPresentPlaylistOptions& options = {})
{
    std::uint8_t driveTypes = 0;
    for (const TMPEGAudio* entry : entries) driveTypes |= entry->DriveTypes;
    TVolumeSnapshot volumes;
    volumes.ReadLabels(driveTypes);

    Tcatfrm::TLongWork work(window);
    std::atomic<bool> cancel{false};
    std::atomic<int> done{0};
    const std::filesystem::path target = pathFromText(playlist);
    auto job = std::async(std::launch::async, [&] {
        return WritePresentPlaylist(entries, target, folder, volumes, cancel, done, options);
    });
    // Most runs end before a window would be worth showing.
    constexpr int kProgressAfterMs = 400;
    std::unique_ptr<TfrmCopyProgress> progress;
    QElapsedTimer clock;
    clock.start();
    const int total = static_cast<int>(entries.size());
    while (job.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (!progress && clock.elapsed() >= kProgressAfterMs) {
            progress = std::make_unique<TfrmCopyProgress>(&window);
            progress->lblSource->setText(source);
            progress->lblDestination->setText(playlist);
            progress->Gauge->setMaxValue(total);
            progress->show();
        }
        if (progress) {
            const int looked = done.load(std::memory_order_relaxed);
            progress->setWindowTitle(
                QStringLiteral("Finding files: %1 of %2").arg(looked).arg(total));
            progress->Gauge->setProgress(looked);
            if (progress->Cancelled) cancel = true;
        }
        QCoreApplication::processEvents();
    }
    return job.get();
}

struct TSettingField {
    const char* key;
    int capacity;
};

} // namespace

void Tcatfrm::createSaveDialog()
{
    sdFileSave = new QFileDialog(this, QStringLiteral("Save list"));
    sdFileSave->setObjectName(QStringLiteral("sdFileSave"));
    sdFileSave->setAcceptMode(QFileDialog::AcceptSave);
    sdFileSave->setFileMode(QFileDialog::AnyFile);
    sdFileSave->setNameFilters(
        {QStringLiteral("MPEG Datafile Order (*.m3d)"), QStringLiteral("WinAmp playlist (*.m3u)")});
    sdFileSave->selectFile(QStringLiteral("*.m3d"));
}

std::vector<const TMPEGAudio*> Tcatfrm::chosenEntries() const
{
    std::vector<const TMPEGAudio*> entries;
    if (m_model->checkedCount() > 0) {
        // The checked entries in list order, those a filter hides as well.
        const auto items = AudioList.items();
        for (int e = 0; e < m_model->entryCount(); ++e)
            if (m_model->isEntryChecked(e)) entries.push_back(items[static_cast<std::size_t>(e)]);
    } else if (const TMPEGAudio* entry = m_model->item(selectedRow())) {
        entries.push_back(entry);
    }
    return entries;
}

TFileResolver Tcatfrm::fileResolver() const
{
    // A catalogue that stores its paths relative to itself is read from the
    // folder it lies in, wherever the program was started.
    return MakeCatalogueResolver(catalogueFolder());
}

std::filesystem::path Tcatfrm::catalogueFolder() const
{
    return pathFromText(platform::folderOf(CurrentFileName));
}

// --- Details and playing -------------------------------------------------------

void Tcatfrm::mbtnDetailsClick()
{
    if (isBusy()) return;
    const TMPEGAudio* entry = m_model->item(focusedRow());
    if (!entry) return;
    TfrmDetails details(*entry, this);
    m_prompter->run(details);
}

void Tcatfrm::playEntry(const TMPEGAudio& entry)
{
    const TLocatedFile found = fileResolver().Locate(entry);
    if (found.state == TFileState::Invalid) {
        m_prompter->message(this, invalidPathText(entry, found.problem, "played"),
                            TMsgDlgType::mtError, mbOK);
        return;
    }
    const std::filesystem::path& path = found.path;
    if (IsExistingFile(path)) {
        if (!platform::openWithUserApplication(pathText(path)))
            m_prompter->message(this, noPlayerText(pathText(path)), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    m_prompter->message(this,
                        QStringLiteral("File: ") +
                            QString::fromStdString(storedPathText(entry.Record.FileName.view())) +
                            QStringLiteral(" not found."),
                        TMsgDlgType::mtInformation, mbOK);
}

void Tcatfrm::ListView1DblClick()
{
    if (isBusy()) return;
    if (const TMPEGAudio* entry = m_model->item(focusedRow())) playEntry(*entry);
}

void Tcatfrm::btnPlayClick()
{
    if (isBusy()) return;
    try {
        playChecked();
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    }
}

void Tcatfrm::playChecked()
{
    if (m_model->checkedCount() == 0) {
        if (const TMPEGAudio* entry = m_model->item(focusedRow())) playEntry(*entry);
        return;
    }
    std::vector<const TMPEGAudio*> entries;
    entries.reserve(static_cast<std::size_t>(m_model->checkedCount()));
    for (const TMPEGAudio* entry : AudioList.items())
        if (entry->isChecked()) entries.push_back(entry);
    const QString playlist = platform::temporaryPlaylistFile(platform::userCacheFolder());
    if (playlist.isEmpty()) {
        m_prompter->message(this,
                            QStringLiteral("The playlist could not be written: ") +
                                platform::userCacheFolder() +
                                QStringLiteral(" is not a folder of this user's own."),
                            TMsgDlgType::mtError, mbOK);
        return;
    }

    // The player gets the files where they are on this system: the stored
    // texts name Windows drives and Windows-1252 bytes, which a player here
    // would not find.
    TPresentPlaylistOptions options;
    options.followLinks = false;
    const TPresentPlaylist found =
        writeHerePlaylist(*this, entries, playlist, catalogueFolder(),
                          QStringLiteral("The checked entries"), options);
    if (found.cancelled) return;
    if (!found.ok) {
        m_prompter->message(this,
                            QStringLiteral("The playlist ") + playlist +
                                QStringLiteral(" could not be written.\r\n") +
                                QString::fromLocal8Bit(found.errorText),
                            TMsgDlgType::mtError, mbOK);
        return;
    }
    if (found.absentFiles > 0 || found.notFound > 0 || found.invalid > 0)
        m_prompter->message(this, leftOutText(found), TMsgDlgType::mtInformation, mbOK);
    if (found.written > 0 && !platform::openWithUserApplication(playlist))
        m_prompter->message(this, noPlayerText(playlist), TMsgDlgType::mtWarning, mbOK);
}

// --- Saving ----------------------------------------------------------------------

void Tcatfrm::btnSaveClick()
{
    if (isBusy()) return;
    // A rejected file leaves the button on over an empty list; a save would
    // write nothing and still say it had.
    if (AudioList.Count() == 0) {
        m_prompter->message(this, QStringLiteral("The list is empty: there is nothing to save."),
                            TMsgDlgType::mtInformation, mbOK);
        return;
    }
    if (!m_saveDialogShown && !CurrentFileName.isEmpty()) {
        // Until the user has chosen a folder, the catalogue's own is the likeliest.
        sdFileSave->setDirectory(platform::folderOf(QFileInfo(CurrentFileName).absoluteFilePath()));
    }
    m_saveDialogShown = true;
    if (m_prompter->run(*sdFileSave) != QDialog::Accepted) return;
    const QStringList chosen = sdFileSave->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return;
    const int type =
        static_cast<int>(sdFileSave->nameFilters().indexOf(sdFileSave->selectedNameFilter())) + 1;
    if (type < stOrderForm || type > stHerePlaylist) return;

    QString fileName = chosen.first();
    if (QFileInfo(fileName).suffix().isEmpty()) {
        // The name typed was asked about, not this one.
        fileName += type == stPlaylist       ? QStringLiteral(".m3u")
                    : type == stHerePlaylist ? QStringLiteral(".m3u8")
                                             : QStringLiteral(".m3d");
        if (QFileInfo::exists(fileName) &&
            m_prompter->message(
                this,
                QStringLiteral("File ") + fileName +
                    QStringLiteral(" already exists.\r\nDo you want to replace it?"),
                TMsgDlgType::mtWarning, mbYes | mbNo) != mbYes)
            return;
    }

    // A catalogue may be saved over itself; anything else would lose it.
    if ((type == stPlaylist || type == stHerePlaylist) && !CurrentFileName.isEmpty() &&
        sameFile(pathFromText(fileName), pathFromText(CurrentFileName))) {
        m_prompter->message(this,
                            QStringLiteral("File ") + fileName +
                                QStringLiteral(" is the open catalogue; a playlist cannot "
                                               "replace it.\r\nChoose another file name."),
                            TMsgDlgType::mtError, mbOK);
        return;
    }

    bool checkedOnly = false;
    if (m_model->checkedCount() > 0)
        checkedOnly =
            m_prompter->message(this, QStringLiteral("Do you want to save checked items only?"),
                                TMsgDlgType::mtWarning, mbYes | mbNo) == mbYes;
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
        reportOutOfMemory();
    }
}

void Tcatfrm::reportOutOfMemory()
{
    // Files are replaced only once written whole, so an interrupted command
    // leaves the old ones as they were.
    m_prompter->message(this,
                        QStringLiteral("There is not enough memory to finish the command; no file "
                                       "was changed."),
                        TMsgDlgType::mtError, mbOK);
}

int Tcatfrm::runSave(const std::function<int()>& write)
{
    TLongWork work(*this);
    const auto progress = std::make_unique<TfrmProgress>(this);
    progress->setWindowTitle(QStringLiteral("Saving..."));
    m_progress = progress.get();
    m_progress->show();
    QCoreApplication::processEvents();
    int result;
    try {
        result = write();
    } catch (...) {
        m_progress = nullptr;
        throw;
    }
    m_progress = nullptr;
    return result;
}

void Tcatfrm::reportSave(int result, const QString& fileName, const char* confirmation)
{
    if (result == kResultOk) {
        m_prompter->message(this, QString::fromLatin1(confirmation), TMsgDlgType::mtInformation,
                            mbOK);
        return;
    }
    m_prompter->message(this,
                        QStringLiteral("File ") + fileName +
                            QStringLiteral(" could not be saved.\r\n") +
                            QString::fromLocal8Bit(AudioList.lastErrorText()),
                        TMsgDlgType::mtError, mbOK);
}

void Tcatfrm::saveOrderForm(const QString& fileName, bool checkedOnly)
{
    static constexpr TSettingField kFields[] = {
        {"Name", 30},    {"City", 30},  {"ZIP", 10}, {"Country", 20},
        {"Address", 30}, {"Phone", 15}, {"Fax", 15}, {"EMail", 30},
    };
    TfrmUserData dialog(this);
    QLineEdit* const edits[] = {dialog.ebName,    dialog.ebCity,  dialog.ebZIP, dialog.ebCountry,
                                dialog.ebAddress, dialog.ebPhone, dialog.ebFax, dialog.ebEmail};
    std::string stored[std::size(kFields)];
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        stored[i] = Settings->ReadString("UserInfo", kFields[i].key, "");
        edits[i]->setText(fromSetting(stored[i]));
    }
    // Closed with its close box, the dialog goes on like OK.
    m_prompter->run(dialog);

    QString cut[std::size(kFields)];
    for (std::size_t i = 0; i < std::size(kFields); ++i)
        cut[i] = cutToCapacity(edits[i]->text(), kFields[i].capacity);
    TContactData data;
    data.Name = toCp1252(cut[0]);
    data.City = toCp1252(cut[1]);
    data.ZIP = toCp1252(cut[2]);
    data.Country = toCp1252(cut[3]);
    data.Address = toCp1252(cut[4]);
    data.Phone = toCp1252(cut[5]);
    data.Fax = toCp1252(cut[6]);
    data.EMail = toCp1252(cut[7]);
    try {
        for (std::size_t i = 0; i < std::size(kFields); ++i)
            Settings->WriteString("UserInfo", kFields[i].key, toSetting(cut[i], stored[i]));
    } catch (const EIniFileError& error) {
        ApplicationHandleException(error);
        return;
    }

    const std::vector<std::uint8_t> block = makeOrderFormBlock(data);
    const int result = runSave([&] {
        return AudioList.WriteDatafile(pathFromText(fileName), false, true, false, checkedOnly,
                                       kAppId, hkOrderForm, kOrderFormBlockSize, block);
    });
    reportSave(result, fileName, "MPEG Audio Datafile Order Form saved");
}

void Tcatfrm::savePlaylist(const QString& fileName, bool checkedOnly)
{
    const int result = runSave([&] {
        return AudioList.WritePlaylist(pathFromText(fileName), false, checkedOnly, false, true);
    });
    reportSave(result, fileName, "WinAmp playlist saved.");
    const std::vector<int>& leftOut = AudioList.playlistLeftOut();
    if (result == kResultOk && !leftOut.empty()) {
        const int n = static_cast<int>(leftOut.size());
        m_prompter->message(
            this,
            (n == 1 ? QStringLiteral("1 entry was left out of the playlist: its path holds a "
                                     "control character, which would break the list's lines:\r\n")
                    : QStringLiteral("%1 entries were left out of the playlist: their paths hold "
                                     "control characters, which would break the list's "
                                     "lines. The first:\r\n")
                          .arg(n)) +
                QString::fromStdString(
                    storedPathText(AudioList.Items(leftOut.front()).Record.FileName.view())),
            TMsgDlgType::mtWarning, mbOK);
    }
}

void Tcatfrm::saveHerePlaylist(const QString& fileName, bool checkedOnly)
{
    std::vector<const TMPEGAudio*> entries;
    for (const TMPEGAudio* entry : AudioList.items())
        if (!checkedOnly || entry->isChecked()) entries.push_back(entry);
    const TPresentPlaylist found = writeHerePlaylist(
        *this, entries, fileName, catalogueFolder(),
        checkedOnly ? QStringLiteral("The checked entries") : QStringLiteral("All entries"));
    if (found.cancelled) return;
    if (!found.ok) {
        m_prompter->message(this,
                            QStringLiteral("File ") + fileName +
                                QStringLiteral(" could not be saved.\r\n") +
                                QString::fromLocal8Bit(found.errorText),
                            TMsgDlgType::mtError, mbOK);
        return;
    }
    const QString leftOut = leftOutText(found);
    if (found.written == 0) {
        m_prompter->message(this,
                            QStringLiteral("None of these files is on this computer; nothing was "
                                           "saved.\r\n") +
                                leftOut,
                            TMsgDlgType::mtWarning, mbOK);
        return;
    }
    m_prompter->message(this,
                        QStringLiteral("M3U8 playlist saved.") +
                            (leftOut.isEmpty() ? QString() : QStringLiteral("\r\n") + leftOut),
                        TMsgDlgType::mtInformation, mbOK);
}

void Tcatfrm::saveCatalogue(const QString& fileName, bool checkedOnly)
{
    static constexpr TSettingField kFields[] = {
        {"Name", 30},  {"City", 30}, {"ZIP", 10},    {"Country", 20}, {"Address", 30},
        {"Phone", 15}, {"Fax", 15},  {"E-Mail", 30}, {"WEB", 30},
    };
    TBINIFile owner(
        pathFromText(platform::ownerSettingsFile(m_start.programFolder, m_start.configFolder)));
    TfrmOwnerData dialog(this);
    QLineEdit* const edits[] = {dialog.ebName,    dialog.ebCity,    dialog.ebZIP,
                                dialog.ebCountry, dialog.ebAddress, dialog.ebPhone,
                                dialog.ebFax,     dialog.ebEmail,   dialog.ebWEB};
    std::string stored[std::size(kFields)];
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        stored[i] = owner.ReadString("OwnerInfo", kFields[i].key, "");
        edits[i]->setText(fromSetting(stored[i]));
    }
    dialog.ebCatalogueTitle->setText(lblTitle->text());
    m_prompter->run(dialog);

    const auto field = [&](QLineEdit* edit, int capacity) {
        return toCp1252(cutToCapacity(edit->text(), capacity));
    };
    TContactData data;
    data.Title = field(dialog.ebCatalogueTitle, 30);
    data.Name = field(dialog.ebName, 30);
    data.City = field(dialog.ebCity, 30);
    data.ZIP = field(dialog.ebZIP, 10);
    data.Country = field(dialog.ebCountry, 20);
    data.Address = field(dialog.ebAddress, 30);
    data.Phone = field(dialog.ebPhone, 15);
    data.Fax = field(dialog.ebFax, 15);
    data.EMail = field(dialog.ebEmail, 30);
    data.WEB = field(dialog.ebWEB, 30);
    // The owner's name is the owner file's own business; it is never written.
    try {
        for (std::size_t i = 1; i < std::size(kFields); ++i)
            owner.WriteString("OwnerInfo", kFields[i].key, toSetting(edits[i]->text(), stored[i]));
    } catch (const EIniFileError& error) {
        ApplicationHandleException(error);
        return;
    }

    const std::vector<std::uint8_t> block = makeOwnerBlock(data);
    const int result = runSave([&] {
        return AudioList.WriteDatafile(pathFromText(fileName), false, true, false, checkedOnly,
                                       kAppId, hkCatalogue, kOwnerBlockSize, block);
    });
    reportSave(result, fileName, "MPEG Audio Datafile Catalogue saved");
}

// --- Copying and dragging ----------------------------------------------------------

void Tcatfrm::mbtnCopyClick()
{
    if (isBusy()) return;
    try {
        copyChosen();
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    }
}

void Tcatfrm::copyChosen()
{
    const std::vector<const TMPEGAudio*> entries = chosenEntries();
    if (entries.empty()) return;
    const std::unique_ptr<TMPEGAudioList> list = MakeMediumOrderedList(entries);

    TfrmFolderSelect destination(*m_prompter, this);
    destination.ebSelectedFolder->setText(LastCopyDirectory);
    if (m_prompter->run(destination) != QDialog::Accepted) return;
    LastCopyDirectory = destination.ebSelectedFolder->text();
    const QString folder = QDir(LastCopyDirectory).absolutePath() + QLatin1Char('/');

    // The copy keeps its own list and dialogs; the window's commands wait.
    TLongWork work(*this);
    TfrmCopyProgress progress(this);
    progress.setWindowTitle(QStringLiteral("Copying..."));
    progress.show();
    TCopyWindows host(*m_prompter, destination, progress);
    CopyFiles(*list, pathFromText(folder), host, fileResolver());
}

QStringList Tcatfrm::BuildFileList()
{
    try {
        const std::vector<const TMPEGAudio*> entries = chosenEntries();
        if (entries.empty()) return {};
        const std::unique_ptr<TMPEGAudioList> list = MakeMediumOrderedList(entries);
        const TFileListResult found = CollectFiles(*list, fileResolver());
        if (found.missingIndex >= 0) {
            const TMPEGAudio& missing = list->Items(found.missingIndex);
            m_prompter->message(this,
                                found.problem.empty()
                                    ? missingFileText(missingPathText(missing, found.missingPath),
                                                      missing.Record.VolumeLabel.view())
                                    : invalidPathText(missing, found.problem, "dragged"),
                                TMsgDlgType::mtError, mbOK);
            return {};
        }
        QStringList files;
        for (const std::filesystem::path& path : found.files) files << pathText(path);
        return files;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

void Tcatfrm::ListView1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers)
{
    if (isBusy()) return;
    // The move right after a row changed only clears the mark, so the click
    // that ticks a box or picks a row never starts a drag by itself.
    const bool held = buttons & (Qt::LeftButton | Qt::RightButton);
    if (!held) m_dragTried = false;
    if (!held || selectedRow() < 0 || CheckChanged) {
        CheckChanged = false;
        return;
    }
    // One try per press: a missing disc is told once, not at every move
    // while the button stays down.
    if (m_dragTried) return;
    m_dragTried = true;
    TDropFileSource source;
    source.Files = BuildFileList();
    // Nothing found, nothing to drop: the message has said why.
    if (source.Files.isEmpty()) return;
    dragRunner(source);
}

// --- About and help ------------------------------------------------------------------

void Tcatfrm::btnTagViewClick()
{
    if (isBusy()) return;
    TfrmAbout about(this);
    m_prompter->run(about);
}

void Tcatfrm::btnHellpClick()
{
    THelpViewer::showTopic(HelpFile, kTopicMainWindow);
}

} // namespace qnlv
