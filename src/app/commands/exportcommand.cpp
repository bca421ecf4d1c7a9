/*
 * Writes the catalogue list, or part of it, to a document built from a template, without freezing
 * the window. run refuses an empty list and turns running out of memory into a report. exportList
 * shows the export dialog, restoring the choices kept in m_last, and picks the entries on the
 * window's thread. The document is then written by writeDocument on a std::async thread into a
 * TOutputFile. Meanwhile the window's thread polls every 10 ms, keeps events flowing and shows a
 * cancellable progress window once 400 ms have passed. The outcome is told only after the
 * long-work guard ends.
 */
#include "commands/exportcommand.h"

#include <atomic>
#include <chrono>
#include <future>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include "audio/drives.h"
#include "commands/copycommand.h"
#include "commands/playcommand.h"
#include "dialogs/copyprogressdialog.h"
#include "dialogs/exportdialog.h"
#include "dialogs/prompter.h"
#include "export/document.h"
#include "platform/locations.h"
#include "platform/shell.h"
#include "util/atomicfile.h"
#include "widgets/gauge.h"
#include "window/cataloguewindow.h"

namespace qnlv {

using namespace exportdoc;

namespace {

// Starts as OutputFailed, so the job's early returns (a kept file kind or an open failure) count
// as failures with their errorText.
struct TExportOutcome {
    TExportStatus status = TExportStatus::OutputFailed;
    std::string errorText;
};

} // namespace

void TExportCommand::run()
{
    if (m_window.AudioList.Count() == 0) {
        m_window.prompter().message(
            &m_window, QStringLiteral("The list is empty: there is nothing to export."),
            TMsgDlgType::mtInformation, mbOK);
        return;
    }
    // Only std::bad_alloc is caught here; any other exception leaves run.
    try {
        exportList();
    } catch (const std::bad_alloc&) {
        m_window.reportOutOfMemory();
    }
}

void TExportCommand::exportList()
{
    const TAudioListModel* model = m_window.listModel();
    // The dialog is given the checked, shown and total counts, and whether a filter is on.
    TfrmExport::TCounts counts;
    counts.checked = model->checkedCount();
    counts.shown = model->rowCount();
    counts.all = model->entryCount();
    counts.filtered = model->isFiltered();
    TfrmExport dialog(m_window.prompter(), m_window.CurrentFileName, platform::userTemplateFolder(),
                      counts, &m_window);
    TExportChoice& last = m_last;
    if (last.used) {
        dialog.selectTemplate(last.templateChoice);
        dialog.setEntries(static_cast<TfrmExport::TEntries>(last.entries));
        // Keeps the dialog's file name but moves it to the last folder: last.folder "/x/" and
        // "a/list.html" give "/x/list.html".
        if (!last.folder.isEmpty())
            dialog.ebFile->setText(last.folder + QFileInfo(dialog.fileName()).fileName());
    }
    // A refused close query reopens the dialog with its contents; a rejected dialog ends the
    // export.
    while (true) {
        if (m_window.prompter().run(dialog) != QDialog::Accepted) return;
        if (dialog.FormCloseQuery()) break;
    }
    const QString fileName = QFileInfo(dialog.fileName()).absoluteFilePath();
    last = {dialog.templateChoice(), QFileInfo(fileName).absolutePath() + QLatin1Char('/'),
            static_cast<int>(dialog.entries()), true};

    // The entries are picked here, in the list's order; the work gets them
    // and reads nothing the window may change.
    std::vector<const TMPEGAudio*> entries;
    const auto items = m_window.AudioList.items();
    switch (dialog.entries()) {
    case TfrmExport::TEntries::Checked:
        for (int e = 0; e < model->entryCount(); ++e)
            if (model->isEntryChecked(e)) entries.push_back(items[static_cast<std::size_t>(e)]);
        break;
    case TfrmExport::TEntries::Shown:
        // Shown takes rows in the list's current order and filter.
        for (int row = 0; row < model->rowCount(); ++row) entries.push_back(model->item(row));
        break;
    case TfrmExport::TEntries::All:
        entries.assign(items.begin(), items.end());
        break;
    }

    TDocumentInfo info;
    info.catalogueTitle = m_window.ownerData().Title;
    info.owner = m_window.ownerData();
    info.catalogueName = QFileInfo(m_window.CurrentFileName).completeBaseName().toStdString();
    info.output = pathFromText(fileName);
    info.catalogueFolder = m_window.catalogueFolder();
    info.encoding = m_window.catalogueEncoding();
    std::uint8_t driveTypes = 0;
    // Bits are ORed over every picked entry so ReadLabels reads labels only for drive types that
    // occur, before the job starts.
    for (const TMPEGAudio* entry : entries) driveTypes |= entry->DriveTypes;
    TVolumeSnapshot volumes;
    volumes.ReadLabels(driveTypes);

    // The commands come back before the outcome is told.
    const int total = static_cast<int>(entries.size());
    TExportOutcome outcome;
    {
        Tcatfrm::TLongWork work(m_window);
        std::atomic<bool> cancel{false};
        std::atomic<std::size_t> done{0};
        const TDocTemplate tmpl = dialog.chosenTemplate();
        // The other captures are references to locals of this block; job.get() runs before the
        // block ends, so they outlive the job.
        auto job = std::async(std::launch::async, [&, entries = std::move(entries)]() mutable {
            TExportOutcome result;
            // The dialog looked; the file may have become one since.
            if (const std::string kind = keptFileKind(info.output); !kind.empty()) {
                result.errorText = "It is " + kind + ", which a list never replaces.";
                return result;
            }
            TOutputFile file;
            if (!file.open(info.output, TOutputFile::Mode::Replace)) {
                result.errorText = file.errorText();
                return result;
            }
            TExportControl control;
            control.cancel = &cancel;
            control.done = &done;
            control.volumes = &volumes;
            // exportPace, when set, runs before each write with the cancel flag.
            const auto& pace = m_window.start().exportPace;
            result.status = writeDocument(
                tmpl, std::move(entries), info,
                [&file, &pace, &cancel](std::string_view bytes) {
                    if (pace) pace(cancel);
                    return file.write(bytes.data(), bytes.size());
                },
                control);
            // A written document still fails if committing the file fails.
            if (result.status == TExportStatus::Written && !file.commit())
                result.status = TExportStatus::OutputFailed;
            result.errorText = file.errorText();
            return result;
        });
        // Most exports end before a window would be worth showing.
        constexpr int kProgressAfterMs = 400;
        std::unique_ptr<TfrmCopyProgress> progress;
        QElapsedTimer clock;
        clock.start();
        // processEvents keeps the window answering; the progress window is built at most once.
        while (job.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            if (!progress && clock.elapsed() >= kProgressAfterMs) {
                progress = std::make_unique<TfrmCopyProgress>(&m_window);
                progress->setObjectName(QStringLiteral("frmExportProgress"));
                progress->lblSource->setText(m_window.CurrentFileName);
                progress->lblDestination->setText(fileName);
                progress->Gauge->setMaxValue(total);
                progress->show();
            }
            if (progress) {
                // done is advanced by the job; a relaxed read is enough for a display.
                const int written = static_cast<int>(done.load(std::memory_order_relaxed));
                progress->setWindowTitle(
                    QStringLiteral("Exporting: %1 of %2").arg(written).arg(total));
                progress->Gauge->setProgress(written);
                // Cancel only raises the flag; writeDocument sees it through control and ends with
                // Cancelled.
                if (progress->Cancelled) cancel = true;
            }
            QCoreApplication::processEvents();
        }
        // get rethrows whatever the job threw, so a bad_alloc there reaches run's handler.
        outcome = job.get();
        progress.reset();
    }

    switch (outcome.status) {
    // A cancelled export says nothing.
    case TExportStatus::Cancelled:
        return;
    case TExportStatus::OutputFailed:
        m_window.prompter().message(&m_window,
                                    QStringLiteral("File ") + fileName +
                                        QStringLiteral(" could not be saved.\r\n") +
                                        QString::fromLocal8Bit(outcome.errorText),
                                    TMsgDlgType::mtError, mbOK);
        return;
    case TExportStatus::Written:
        break;
    }
    // Formatted for the user's locale: 1234 may show as "1,234 entries".
    const QString count = total == 1 ? QStringLiteral("1 entry")
                                     : QStringLiteral("%1 entries").arg(QLocale().toString(total));
    if (m_window.prompter().message(
            &m_window,
            count + QStringLiteral(" exported to ") + fileName +
                QStringLiteral(".\r\nDo you want to open the document now?"),
            TMsgDlgType::mtInformation, mbYes | mbNo) != mbYes)
        return;
    // The given text is shown when no application can open the document.
    openForUser(m_window, fileName,
                QStringLiteral("No application is set up on this system to open ") + fileName +
                    QStringLiteral("."));
}

} // namespace qnlv
