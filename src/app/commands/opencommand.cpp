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
#include "widgets/gauge.h"
#include "window/cataloguewindow.h"

namespace qnlv {
namespace {

constexpr int kDatafileKind = 2;

} // namespace

TOpenCommand::TOpenCommand(Tcatfrm& window) : m_window(window)
{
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

void TOpenCommand::countEntry(const TMPEGAudio& item, int total)
{
    if (!m_tally.active) return;
    // Counted while the entry is fresh in the cache; a second pass over a
    // million entries would fetch every one of them again.
    if (m_tally.checked.empty())
        m_tally.checked.reserve(static_cast<std::size_t>(std::max(total, 0)));
    const std::uint16_t mark = item.Record.Selection;
    m_tally.checked.push_back(mark != 0 ? 1 : 0);
    if (mark > 1) m_tally.remark.push_back(m_tally.checked.size() - 1);
    m_tally.length += item.Record.FileLength;
    m_tally.duration += item.Record.Duration;
    if (mark != 0) {
        m_tally.checkedLength += item.Record.FileLength;
        m_tally.checkedDuration += item.Record.Duration;
    }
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
        // The estimate beforehand can be beaten by other programs taking the
        // memory meanwhile; what was read is let go, the window goes on.
        m_window.setProgressDialog(nullptr);
        m_tally = {};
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
}

void TOpenCommand::clearWindow()
{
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
    Tcatfrm::TLongWork work(w);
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

    const bool wasActive = w.isActiveWindow();
    auto progress = std::make_unique<TfrmProgress>(&w);
    w.setProgressDialog(progress.get());
    progress->show();
    QCoreApplication::processEvents();

    TDatafileHeader header;
    w.setOwnerData({});
    m_tally = {};
    m_tally.active = true;
    // A damaged file still gives the whole entries before the damage.
    TFileByteSource source(path);
    const int result = source.isOpen()
                           ? w.AudioList.ReadDamagedDatafile(source, toStoredPath(path), header)
                           : kResultFailed;
    m_tally.active = false;
    w.encodings().catalogueRead(fileName, header);
    w.setOwnerData(w.pnlHeader->showHeader(header, w.catalogueEncoding()));
    w.setCatalogueHeader(header);

    QCoreApplication::processEvents();
    progress->setWindowTitle(QStringLiteral("Rendering..."));
    const auto items = w.AudioList.items();
    progress->Gauge->setMaxValue(static_cast<int>(items.size()));
    progress->Gauge->setProgress(0);

    // Each row comes in with its entry's mark; checking a row makes the mark
    // exactly 1, as the row-change handling does for any check.
    std::vector<std::uint8_t> checked;
    std::vector<std::size_t> remark;
    if (m_tally.checked.size() == items.size()) {
        checked = std::move(m_tally.checked);
        remark = std::move(m_tally.remark);
        w.TotalLength = m_tally.length;
        w.TotalDuration = m_tally.duration;
        w.CheckedLength = m_tally.checkedLength;
        w.CheckedDuration = m_tally.checkedDuration;
    } else {
        // Someone else's progress hook stood in for ours: count here.
        checked.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::uint16_t mark = items[i]->Record.Selection;
            checked[i] = mark != 0 ? 1 : 0;
            if (mark > 1) remark.push_back(i);
            w.TotalLength += items[i]->Record.FileLength;
            w.TotalDuration += items[i]->Record.Duration;
            if (mark != 0) {
                w.CheckedLength += items[i]->Record.FileLength;
                w.CheckedDuration += items[i]->Record.Duration;
            }
        }
    }
    m_tally = {};
    w.TotalFiles = static_cast<int>(items.size());
    w.CheckedFiles = static_cast<int>(std::count(checked.begin(), checked.end(), 1));
    for (const std::size_t i : remark) items[i]->SetSelection(1);
    if (std::find(checked.begin(), checked.end(), 1) != checked.end()) {
        w.CheckChanged = true;
        w.btnPlay->setEnabled(true);
    }
    progress->Gauge->setProgress(static_cast<int>(items.size()));
    w.catalogueList().showRows(std::move(checked));

    w.pnlHeader->showFileCount(w.AudioList.Count());
    w.pnlBottom->showTotals(w.TotalFiles, w.TotalDuration, w.TotalLength);
    // The rows come up checked as stored, so the selected totals say so at
    // once rather than waiting for a click to correct them.
    if (w.CheckedFiles > 0)
        w.showCheckedTotals();
    else
        w.pnlBottom->showNoneChecked();
    w.btnSave->setEnabled(w.listModel()->rowCount() > 0);

    QCoreApplication::processEvents();
    w.setProgressDialog(nullptr);
    progress.reset();
    // Some window systems hand the activation to nobody when the progress
    // window goes; the keyboard belongs to the window that had it.
    QCoreApplication::processEvents();
    if (wasActive && !w.isActiveWindow()) w.activateWindow();
    w.encodings().catalogueShown(w.AudioList.items());

    // How far the reader got is listed; what stopped it is said, not hidden.
    if (header.Version && *header.Version > kDatafileVersionCurrent)
        w.prompter().message(&w,
                             QStringLiteral("File ") + fileName +
                                 QStringLiteral(" was written by a newer version of the program "
                                                "(datafile version %1; this version reads up to "
                                                "%2) and cannot be read.")
                                     .arg(*header.Version)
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
}

} // namespace qnlv
