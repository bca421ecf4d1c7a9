#include "commands/opencommand.h"

#include <algorithm>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include "audio/filekind.h"
#include "catalogue/datafile.h"
#include "catalogue/loadcheck.h"
#include "commands/copycommand.h"
#include "dialogs/progressdialog.h"
#include "dialogs/prompter.h"
#include "platform/memory.h"
#include "util/bytesource.h"
#include "util/fileio.h"
#include "util/storedpath.h"
#include "util/textcodec.h"
#include "window/catalogueread.h"
#include "window/cataloguewindow.h"

namespace qnlv {
namespace {

constexpr int kDatafileKind = 2;

} // namespace

TOpenCommand::TOpenCommand(Tcatfrm& window)
    : m_window(window), m_reader(std::make_unique<TCatalogueReader>())
{
    QObject::connect(m_reader.get(), &TCatalogueReader::arrived, &window,
                     [this] { takeArrived(); });
    m_dialog = new QFileDialog(&window, QStringLiteral("Load MPEG Audio Datafile"));
    m_dialog->setObjectName(QStringLiteral("odLoadFIle"));
    // "*.*" would hide files without a dot here; every file is "*".
    m_dialog->setNameFilters(
        {QStringLiteral("MPEG Audo Datafile (*.m3d)"), QStringLiteral("All files (*)")});
    m_dialog->setDefaultSuffix(QStringLiteral("m3d"));
    m_dialog->setFileMode(QFileDialog::ExistingFile);
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_dialog->selectFile(QStringLiteral("*.m3d"));
}

TOpenCommand::~TOpenCommand()
{
    // The thread reads into memory the window's list points at.
    m_reader->stop();
}

void TOpenCommand::run()
{
    if (m_window.prompter().run(*m_dialog) != QDialog::Accepted) return;
    const QStringList chosen = m_dialog->selectedFiles();
    if (chosen.isEmpty()) return;
    const QString fileName = QFileInfo(chosen.first()).absoluteFilePath();
    // Refused before anything is cleared: the catalogue on show stays.
    if (refuseTooLarge(fileName)) return;
    m_window.CurrentFileName = fileName;
    LoadCatalogue();
    m_window.showFileInCaption();
}

void TOpenCommand::openArgument(const QString& argument,
                                const std::optional<std::string>& undecodableArgument)
{
    if (undecodableArgument) {
        m_window.prompter().message(
            &m_window,
            QStringLiteral("File ") +
                QString::fromStdString(utf8WithEscapes(*undecodableArgument)) +
                QStringLiteral(" cannot be read: its name is not valid UTF-8."),
            TMsgDlgType::mtError, mbOK);
        return;
    }
    m_window.CurrentFileName = QDir::cleanPath(QFileInfo(argument).absoluteFilePath());
    // Nothing there opens nothing, as always; a folder, a pipe or a device
    // there is said to be one when the loading refuses it.
    if (!QFileInfo::exists(m_window.CurrentFileName)) return;
    if (refuseTooLarge(m_window.CurrentFileName)) {
        m_window.CurrentFileName.clear();
        return;
    }
    LoadCatalogue();
    m_window.showFileInCaption();
}

bool TOpenCommand::refuseTooLarge(const QString& fileName)
{
    // The rows keep a check mark and the reading a tally per entry, and
    // finding keeps the entry's texts folded, with its numbers: about 120
    // bytes for short tags, more for long ones.
    constexpr std::uint64_t kWindowBytesPerEntry = 16 + 160;
    const std::optional<TMemoryNeed> need =
        DatafileMemoryNeed(pathFromText(fileName), kWindowBytesPerEntry);
    if (!need) return false;
    const TViewerStart& start = m_window.start();
    const std::optional<std::uint64_t> available =
        start.availableMemory ? start.availableMemory() : platform::availableMemory();
    if (!available || need->bytes <= *available) return false;
    m_window.prompter().message(
        &m_window,
        QString::fromStdString(MemoryRefusalText(fileName.toStdString(), *need, *available)),
        TMsgDlgType::mtWarning, mbOK);
    return true;
}

void TOpenCommand::LoadCatalogue()
{
    try {
        readCatalogue();
    } catch (const std::bad_alloc&) {
        refuseForMemory();
    }
}

void TOpenCommand::refuseForMemory()
{
    // The estimate beforehand can be beaten by other programs taking the
    // memory meanwhile; what was read is let go, the window goes on.
    cancelLoad();
    m_window.setProgressDialog(nullptr);
    m_window.catalogueList().clear();
    m_window.AudioList.Clear();
    m_window.pnlHeader->clear();
    m_window.encodings().catalogueClosed();
    m_window.setCatalogueHeader({});
    m_window.TotalLength = 0;
    m_window.TotalDuration = 0;
    m_window.TotalFiles = 0;
    m_window.btnSave->setEnabled(false);
    m_window.catalogueList().showCounts();
    m_window.prompter().message(&m_window,
                                QStringLiteral("File ") + m_window.CurrentFileName +
                                    QStringLiteral(" could not be read: there is not enough "
                                                   "memory."),
                                TMsgDlgType::mtError, mbOK);
    m_window.CurrentFileName.clear();
}

void TOpenCommand::cancelLoad()
{
    if (!m_loading) return;
    m_reader->stop();
    m_loading = false;
    // Entries read but not yet shown go with the rest: nothing half read stays.
    m_window.AudioList.TakeStorageOf(m_reader->list());
    TCatalogueReader::TBatch dropped;
    std::optional<TCatalogueReader::THead> head;
    std::optional<TCatalogueReader::TEnd> end;
    m_reader->take(dropped, head, end);
    m_window.catalogueList().clear();
    m_window.AudioList.Clear();
    m_window.setLoading(false);
}

void TOpenCommand::clearWindow()
{
    cancelLoad();
    m_window.TotalLength = 0;
    m_window.TotalDuration = 0;
    m_window.TotalFiles = 0;
    m_window.CheckedLength = 0;
    m_window.CheckedDuration = 0;
    m_window.CheckedFiles = 0;
    m_window.pnlHeader->clear();
    m_window.encodings().catalogueClosed();
    m_window.setCatalogueHeader({});
    m_window.catalogueList().clear();
    m_window.AudioList.Clear();
    m_window.catalogueList().showCounts();
}

void TOpenCommand::readCatalogue()
{
    Tcatfrm& w = m_window;
    clearWindow();

    const QString& fileName = w.CurrentFileName;
    const std::filesystem::path path = pathFromText(fileName);
    if (const std::string problem = inputProblem(path); !problem.empty()) {
        w.prompter().message(&w,
                             QStringLiteral("File ") + fileName +
                                 QStringLiteral(" cannot be read: ") +
                                 QString::fromLocal8Bit(problem) + QLatin1Char('.'),
                             TMsgDlgType::mtError, mbOK);
        w.CurrentFileName.clear();
        return;
    }
    // Only the signature decides: a frame scan would read all of a large
    // file that is no catalogue just to learn what else it is.
    if (DetectDatafileKind(path) != kDatafileKind) {
        w.prompter().message(&w,
                             QStringLiteral("File ") + fileName +
                                 QStringLiteral(" not supported!\r\nIt cannot be read by this "
                                                "application."),
                             TMsgDlgType::mtError, mbOK);
        w.CurrentFileName.clear();
        return;
    }

    w.setOwnerData({});
    m_loadingFile = fileName;
    m_loadingVersion.reset();
    m_loading = true;
    w.setLoading(true);
    w.catalogueList().beginLoad();
    m_reader->start(path, toStoredPath(path), w.AudioList, w.start().readerPace);
    // The first screen is worth the wait: the window shows rows, not an
    // empty list, from its first picture of the catalogue on. A small
    // catalogue is all there by then and is shown whole, as it always was.
    m_reader->waitForFirstRows();
    takeArrived();
}

void TOpenCommand::takeArrived()
{
    if (!m_loading) return;
    Tcatfrm& w = m_window;
    TCatalogueReader::TBatch batch;
    std::optional<TCatalogueReader::THead> head;
    std::optional<TCatalogueReader::TEnd> end;
    m_reader->take(batch, head, end);
    try {
        if (head) {
            w.AudioList.ReserveOrder(static_cast<std::size_t>(std::max(head->total, 0)));
            m_loadingVersion = head->header.Version;
            w.encodings().catalogueRead(m_loadingFile, head->header);
            w.setOwnerData(w.pnlHeader->showHeader(head->header, w.catalogueEncoding()));
            w.setCatalogueHeader(head->header);
        }
        if (!batch.items.empty()) {
            w.AudioList.AppendBorrowed(batch.items);
            // Each row comes in with its entry's mark; checking a row makes
            // the mark exactly 1, as the row-change handling does for any check.
            for (const std::size_t i : batch.remark) batch.items[i]->SetSelection(1);
            const auto checked = std::count(batch.checked.begin(), batch.checked.end(), 1);
            w.TotalLength += batch.length;
            w.TotalDuration += batch.duration;
            w.TotalFiles += static_cast<int>(batch.items.size());
            // Added to what the rows shown so far have checked, whether they
            // came so or the user checked them meanwhile.
            w.CheckedLength += batch.checkedLength;
            w.CheckedDuration += batch.checkedDuration;
            w.CheckedFiles += static_cast<int>(checked);
            if (checked > 0) {
                w.CheckChanged = true;
                w.btnPlay->setEnabled(true);
            }
            w.catalogueList().appendLoaded(batch.checked);
            if (!end) showTotalsSoFar();
        }
    } catch (const std::bad_alloc&) {
        refuseForMemory();
        return;
    }
    if (end) finishLoad(end->result, end->outOfMemory);
}

void TOpenCommand::showTotalsSoFar()
{
    Tcatfrm& w = m_window;
    w.pnlHeader->showFileCount(w.AudioList.Count());
    w.pnlBottom->showTotals(w.TotalFiles, w.TotalDuration, w.TotalLength);
    // The rows come up checked as stored, so the selected totals say so at
    // once rather than waiting for a click to correct them.
    if (w.CheckedFiles > 0)
        w.showCheckedTotals();
    else
        w.pnlBottom->showNoneChecked();
}

void TOpenCommand::finishLoad(int result, bool outOfMemory)
{
    Tcatfrm& w = m_window;
    m_reader->stop();
    m_loading = false;
    w.AudioList.TakeStorageOf(m_reader->list());
    if (outOfMemory) {
        refuseForMemory();
        return;
    }
    w.catalogueList().finishLoad();
    showTotalsSoFar();
    w.btnSave->setEnabled(w.listModel()->rowCount() > 0);
    w.setLoading(false);
    w.encodings().catalogueShown(w.AudioList.items());

    // How far the reader got is listed; what stopped it is said, not hidden.
    const QString& fileName = m_loadingFile;
    if (m_loadingVersion && *m_loadingVersion > kDatafileVersionCurrent)
        w.prompter().message(&w,
                             QStringLiteral("File ") + fileName +
                                 QStringLiteral(" was written by a newer version of the program "
                                                "(datafile version %1; this version reads up to "
                                                "%2) and cannot be read.")
                                     .arg(*m_loadingVersion)
                                     .arg(kDatafileVersionCurrent),
                             TMsgDlgType::mtWarning, mbOK);
    else if (result == kResultBadSize)
        w.prompter().message(&w,
                             QStringLiteral("File ") + fileName +
                                 QStringLiteral(" is damaged!\r\nIts size does not match whole "
                                                "entries; the %1 entries before the damage are "
                                                "listed, the rest could not be read.")
                                     .arg(w.AudioList.Count()),
                             TMsgDlgType::mtWarning, mbOK);
    else if (result != kResultOk)
        w.prompter().message(&w,
                             QStringLiteral("File ") + fileName +
                                 QStringLiteral(" could not be read completely!\r\nIt may be "
                                                "damaged or cut short; the entries read are "
                                                "listed."),
                             TMsgDlgType::mtWarning, mbOK);
    emit w.catalogueLoaded();
}

} // namespace qnlv
