#include "commands/adddisccommand.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include "catalogue/audiolist.h"
#include "catalogue/scanner.h"
#include "commands/copycommand.h"
#include "commands/ownerdata.h"
#include "dialogs/adddiscdialog.h"
#include "dialogs/progressdialog.h"
#include "dialogs/prompter.h"
#include "dialogs/scanprogressdialog.h"
#include "platform/taglibreader.h"
#include "util/fileio.h"
#include "util/textcodec.h"
#include "window/cataloguewindow.h"

namespace qnlv {
namespace {

namespace fs = std::filesystem;

// Files named one by one in the summary; the rest are counted.
constexpr std::size_t kLeftOutNamed = 12;

struct TCancelled {};

// What the reading has done so far, read by the window's thread.
struct TReadingState {
    std::atomic<bool> cancel{false};
    std::atomic<std::size_t> found{0};
    std::atomic<std::size_t> read{0};
    std::atomic<std::uint64_t> bytes{0};
    std::mutex fileMutex;
    fs::path file;
};

TDiscReading readFiles(const fs::path& folder, const TScanSettings& settings, unsigned jobs,
                       TReadingState& state)
{
    TDiscReading reading;
    TWalk walk = walkPaths({folder});
    if (state.cancel) {
        reading.cancelled = true;
        return reading;
    }
    state.found = walk.Files.size();
    for (const TScanProblem& problem : walk.Unreadable)
        reading.leftOut.push_back({problem.Path, "cannot be read: " + problem.Reason});
    try {
        scanFiles(walk.Files, settings, jobs, [&](std::size_t index, TScannedFile& r) {
            if (state.cancel) throw TCancelled{};
            const fs::path& file = walk.Files[index];
            {
                const std::lock_guard lock(state.fileMutex);
                state.file = file;
            }
            state.read = index + 1;
            state.bytes += r.Size;
            switch (r.Outcome) {
            case TScanOutcome::Skipped:
                reading.leftOut.push_back({file, "not MPEG audio"});
                return;
            case TScanOutcome::Unreadable:
                reading.leftOut.push_back({file, "cannot be read: " + r.Reason});
                return;
            case TScanOutcome::Damaged:
                reading.leftOut.push_back({file, "damaged or cut short: " + r.Reason});
                return;
            case TScanOutcome::Taken:
                break;
            }
            // A "?" in place of a letter would lead nowhere and mislead the reader.
            if (r.PathTooLong) {
                reading.leftOut.push_back({file, "its path is longer than a catalogue holds"});
                return;
            }
            if (r.Loss.Texts > 0) {
                reading.leftOut.push_back(
                    {file, "its name or tags hold characters the catalogue cannot store"});
                return;
            }
            reading.entries.push_back(r.Record);
            reading.bytes += r.Size;
            reading.seconds += r.Record.Duration;
        });
    } catch (const TCancelled&) {
        reading = {};
        reading.cancelled = true;
    }
    return reading;
}

QString fileText(const fs::path& file)
{
    return pathText(file);
}

} // namespace

QString leftOutSummary(const std::vector<TDiscReading::TLeftOut>& leftOut)
{
    if (leftOut.empty()) return {};
    const QLocale locale;
    QString text = leftOut.size() == 1
                       ? QStringLiteral("1 file was left out:")
                       : QStringLiteral("%1 files were left out:")
                             .arg(locale.toString(static_cast<qulonglong>(leftOut.size())));
    for (std::size_t i = 0; i < leftOut.size() && i < kLeftOutNamed; ++i)
        text += QStringLiteral("\r\n") + fileText(leftOut[i].file) + QStringLiteral(": ") +
                QString::fromStdString(leftOut[i].reason);
    if (leftOut.size() > kLeftOutNamed)
        text += QStringLiteral("\r\nand %1 more.")
                    .arg(locale.toString(static_cast<qulonglong>(leftOut.size() - kLeftOutNamed)));
    return text;
}

int TAddDiscCommand::entriesWithLabel(const std::string& label) const
{
    int count = 0;
    for (const TMPEGAudio* entry : m_window.AudioList.items())
        if (entry->Record.VolumeLabel.view() == label) ++count;
    return count;
}

QString TAddDiscCommand::refusal() const
{
    if (m_window.CDROMMode)
        return QStringLiteral("The viewer runs from a CD: its catalogue cannot be changed.");
    if (m_window.CurrentFileName.isEmpty())
        return QStringLiteral("No catalogue is open: open one, or make a new one, first.");
    if (::access(QFile::encodeName(m_window.CurrentFileName).constData(), W_OK) != 0)
        return QStringLiteral("File ") + m_window.CurrentFileName +
               QStringLiteral(" cannot be changed: you may not write it.");
    return {};
}

void TAddDiscCommand::run()
{
    TPrompter& prompter = m_window.prompter();
    if (const QString why = refusal(); !why.isEmpty()) {
        prompter.message(&m_window, why, TMsgDlgType::mtInformation, mbOK);
        return;
    }
    TfrmAddDisc dialog(
        prompter, [this](const std::string& label) { return entriesWithLabel(label); }, &m_window);
    if (prompter.run(dialog) != QDialog::Accepted) return;
    const QString label = dialog.label();
    const bool listed = dialog.listedEntries() > 0;

    const TDiscReading reading = readDisc(dialog.folder(), label, dialog.relativePaths());
    if (reading.cancelled) return;
    if (reading.entries.empty()) {
        prompter.message(&m_window,
                         QStringLiteral("No MPEG audio file was found in ") + dialog.folder() +
                             QStringLiteral("; nothing was added.") +
                             (reading.leftOut.empty()
                                  ? QString()
                                  : QStringLiteral("\r\n") + leftOutSummary(reading.leftOut)),
                         TMsgDlgType::mtInformation, mbOK);
        return;
    }
    if (listed &&
        prompter.message(&m_window,
                         label + QStringLiteral(" is in the catalogue already. Add the ") +
                             QLocale().toString(static_cast<qulonglong>(reading.entries.size())) +
                             QStringLiteral(" entries read beside its entries?"),
                         TMsgDlgType::mtWarning, mbYes | mbNo) != mbYes)
        return;
    if (!appendEntries(reading)) return;
    reportAdded(reading, label);
}

TDiscReading TAddDiscCommand::readDisc(const QString& folder, const QString& label, bool relative)
{
    const platform::TTagLibID3v2Reader id3v2;
    TScanSettings settings;
    settings.ID3v2 = &id3v2;
    settings.Volumes = mountedVolumes();
    settings.Label = label.toStdString();
    if (relative) {
        // Resolved once here, as the scanner compares files with links resolved.
        std::error_code ec;
        const fs::path catalogue = fs::weakly_canonical(pathFromText(m_window.CurrentFileName), ec);
        settings.RelativeTo =
            (ec ? pathFromText(m_window.CurrentFileName) : catalogue).parent_path();
    }
    const unsigned jobs = std::max(1u, std::thread::hardware_concurrency());

    Tcatfrm::TLongWork work(m_window);
    TReadingState state;
    const fs::path root = pathFromText(folder);
    auto job = std::async(std::launch::async, [&] {
        if (beforeReading) beforeReading();
        return readFiles(root, settings, jobs, state);
    });
    std::unique_ptr<TfrmScanProgress> progress;
    QElapsedTimer clock;
    clock.start();
    qint64 shownAt = -1000;
    while (job.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        // Most discs of a few files are read before a window would be worth showing.
        if (!progress && clock.elapsed() >= progressAfterMs) {
            progress = std::make_unique<TfrmScanProgress>(&m_window);
            progress->setWindowTitle(QStringLiteral("Reading ") + label + QStringLiteral("..."));
            QObject::connect(progress.get(), &TfrmScanProgress::cancelRequested,
                             [&state] { state.cancel = true; });
            progress->show();
        }
        if (progress && clock.elapsed() - shownAt >= 100) {
            shownAt = clock.elapsed();
            fs::path file;
            {
                const std::lock_guard lock(state.fileMutex);
                file = state.file;
            }
            progress->showProgress(state.found, state.read, state.bytes, fileText(file),
                                   clock.elapsed());
        }
        QCoreApplication::processEvents();
    }
    TDiscReading reading = job.get();
    // A Cancel that came as the last file was read still changes nothing.
    if (state.cancel) reading = {.cancelled = true};
    return reading;
}

bool TAddDiscCommand::appendEntries(const TDiscReading& reading)
{
    TMPEGAudioList added;
    for (const TMPEGAudioRecord& record : reading.entries) added.Add(record);
    const fs::path file = pathFromText(m_window.CurrentFileName);
    int result;
    {
        // A long catalogue takes a while to write whole; the window keeps answering.
        Tcatfrm::TLongWork work(m_window);
        const auto progress = std::make_unique<TfrmProgress>(&m_window);
        progress->setWindowTitle(QStringLiteral("Saving..."));
        progress->show();
        auto job = std::async(std::launch::async, [&] {
            return added.WriteDatafile(file, true, false, false, false, kAppId, hkCatalogue, 0, {});
        });
        while (job.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            QCoreApplication::processEvents();
        result = job.get();
    }
    if (result != kResultOk) {
        m_window.prompter().message(&m_window,
                                    QStringLiteral("File ") + m_window.CurrentFileName +
                                        QStringLiteral(" could not be saved.\r\n") +
                                        QString::fromLocal8Bit(added.lastErrorText()),
                                    TMsgDlgType::mtError, mbOK);
        return false;
    }

    for (const TMPEGAudioRecord& record : reading.entries) {
        m_window.AudioList.Add(record);
        m_window.TotalLength += record.FileLength;
        m_window.TotalDuration += record.Duration;
    }
    m_window.TotalFiles = m_window.AudioList.Count();
    m_window.catalogueList().appendRows(reading.entries.size());
    m_window.pnlHeader->showFileCount(m_window.AudioList.Count());
    m_window.pnlBottom->showTotals(m_window.TotalFiles, m_window.TotalDuration,
                                   m_window.TotalLength);
    m_window.btnSave->setEnabled(true);
    return true;
}

void TAddDiscCommand::reportAdded(const TDiscReading& reading, const QString& label)
{
    const QLocale locale;
    const std::size_t n = reading.entries.size();
    QString text =
        QStringLiteral("Added %1 (%2, %3) from %4.")
            .arg(n == 1
                     ? QStringLiteral("1 file")
                     : QStringLiteral("%1 files").arg(locale.toString(static_cast<qulonglong>(n))),
                 locale.formattedDataSize(static_cast<qint64>(reading.bytes), 1,
                                          QLocale::DataSizeTraditionalFormat),
                 totalDurationText(reading.seconds), label);
    if (!reading.leftOut.empty()) text += QStringLiteral("\r\n") + leftOutSummary(reading.leftOut);
    m_window.prompter().message(&m_window, text, TMsgDlgType::mtInformation, mbOK);
}

} // namespace qnlv
