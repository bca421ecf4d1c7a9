// The catalogue window's Export command: a document of entries from a template.
#include <atomic>
#include <chrono>
#include <future>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include "audio/drives.h"
#include "window/cataloguewindow.h"
#include "commands/copycommand.h"
#include "export/document.h"
#include "dialogs/copyprogressdialog.h"
#include "dialogs/exportdialog.h"
#include "widgets/gauge.h"
#include "platform/locations.h"
#include "platform/shell.h"
#include "dialogs/prompter.h"
#include "util/atomicfile.h"

namespace qnlv {

using namespace exportdoc;

namespace {

struct TExportOutcome {
    TExportStatus status = TExportStatus::OutputFailed;
    std::string errorText;
};

} // namespace

void Tcatfrm::mbtnExportClick()
{
    if (isBusy()) return;
    if (AudioList.Count() == 0) {
        m_prompter->message(this, QStringLiteral("The list is empty: there is nothing to export."),
                            TMsgDlgType::mtInformation, mbOK);
        return;
    }
    try {
        exportList();
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    }
}

void Tcatfrm::exportList()
{
    TfrmExport::TCounts counts;
    counts.checked = m_model->checkedCount();
    counts.shown = m_model->rowCount();
    counts.all = m_model->entryCount();
    counts.filtered = m_model->isFiltered();
    TfrmExport dialog(*m_prompter, CurrentFileName, platform::userTemplateFolder(), counts, this);
    TExportChoice& last = m_lastExport;
    if (last.used) {
        dialog.selectTemplate(last.templateChoice);
        dialog.setEntries(static_cast<TfrmExport::TEntries>(last.entries));
        if (!last.folder.isEmpty())
            dialog.ebFile->setText(last.folder + QFileInfo(dialog.fileName()).fileName());
    }
    while (true) {
        if (m_prompter->run(dialog) != QDialog::Accepted) return;
        if (dialog.FormCloseQuery()) break;
    }
    const QString fileName = QFileInfo(dialog.fileName()).absoluteFilePath();
    last = {dialog.templateChoice(), QFileInfo(fileName).absolutePath() + QLatin1Char('/'),
            static_cast<int>(dialog.entries()), true};

    // The entries are picked here, in the list's order; the work gets them
    // and reads nothing the window may change.
    std::vector<const TMPEGAudio*> entries;
    const auto items = AudioList.items();
    switch (dialog.entries()) {
    case TfrmExport::TEntries::Checked:
        for (int e = 0; e < m_model->entryCount(); ++e)
            if (m_model->isEntryChecked(e)) entries.push_back(items[static_cast<std::size_t>(e)]);
        break;
    case TfrmExport::TEntries::Shown:
        for (int row = 0; row < m_model->rowCount(); ++row) entries.push_back(m_model->item(row));
        break;
    case TfrmExport::TEntries::All:
        entries.assign(items.begin(), items.end());
        break;
    }

    TDocumentInfo info;
    info.catalogueTitle = m_ownerData.Title;
    info.owner = m_ownerData;
    info.catalogueName = QFileInfo(CurrentFileName).completeBaseName().toStdString();
    info.output = pathFromText(fileName);
    info.catalogueFolder = catalogueFolder();
    std::uint8_t driveTypes = 0;
    for (const TMPEGAudio* entry : entries) driveTypes |= entry->DriveTypes;
    TVolumeSnapshot volumes;
    volumes.ReadLabels(driveTypes);

    // The commands come back before the outcome is told.
    const int total = static_cast<int>(entries.size());
    TExportOutcome outcome;
    {
        TLongWork work(*this);
        std::atomic<bool> cancel{false};
        std::atomic<std::size_t> done{0};
        const TDocTemplate tmpl = dialog.chosenTemplate();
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
            result.status = writeDocument(
                tmpl, std::move(entries), info,
                [&file](std::string_view bytes) { return file.write(bytes.data(), bytes.size()); },
                control);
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
        while (job.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            if (!progress && clock.elapsed() >= kProgressAfterMs) {
                progress = std::make_unique<TfrmCopyProgress>(this);
                progress->setObjectName(QStringLiteral("frmExportProgress"));
                progress->lblSource->setText(CurrentFileName);
                progress->lblDestination->setText(fileName);
                progress->Gauge->setMaxValue(total);
                progress->show();
            }
            if (progress) {
                const int written = static_cast<int>(done.load(std::memory_order_relaxed));
                progress->setWindowTitle(
                    QStringLiteral("Exporting: %1 of %2").arg(written).arg(total));
                progress->Gauge->setProgress(written);
                if (progress->Cancelled) cancel = true;
            }
            QCoreApplication::processEvents();
        }
        outcome = job.get();
        progress.reset();
    }

    switch (outcome.status) {
    case TExportStatus::Cancelled:
        return;
    case TExportStatus::OutputFailed:
        m_prompter->message(this,
                            QStringLiteral("File ") + fileName +
                                QStringLiteral(" could not be saved.\r\n") +
                                QString::fromLocal8Bit(outcome.errorText),
                            TMsgDlgType::mtError, mbOK);
        return;
    case TExportStatus::Written:
        break;
    }
    const QString count = total == 1 ? QStringLiteral("1 entry")
                                     : QStringLiteral("%1 entries").arg(QLocale().toString(total));
    if (m_prompter->message(this,
                            count + QStringLiteral(" exported to ") + fileName +
                                QStringLiteral(".\r\nDo you want to open the document now?"),
                            TMsgDlgType::mtInformation, mbYes | mbNo) != mbYes)
        return;
    if (!platform::openWithUserApplication(fileName))
        m_prompter->message(this,
                            QStringLiteral("No application is set up on this system to open ") +
                                fileName + QStringLiteral("."),
                            TMsgDlgType::mtWarning, mbOK);
}

} // namespace qnlv
