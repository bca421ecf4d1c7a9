/*
 * Adds the MP3 files of a disc or folder to the open catalogue, or brings a disc already listed in
 * it up to date. run and updateDisc first make sure the catalogue may be changed. readAndAdd then
 * has readDisc scan the folder on a worker thread, while the window thread polls a shared
 * TReadingState to show progress and to pass on Cancel. A new disc is appended to the file and to
 * the window's list by appendEntries. A listed one is compared with its entries in
 * compareAndUpdate and then rewritten by replaceDisc or appended beside, as the user chooses. The
 * scan, the comparison and the writes each run through std::async while the window's events keep
 * being handled.
 */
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
#include "dialogs/discchangesdialog.h"
#include "dialogs/progressdialog.h"
#include "dialogs/prompter.h"
#include "dialogs/scanprogressdialog.h"
#include "platform/encodingsetting.h"
#include "platform/taglibreader.h"
#include "util/atomicfile.h"
#include "util/bytesource.h"
#include "util/fileio.h"
#include "util/textcodec.h"
#include "window/cataloguewindow.h"

namespace qnlv {
namespace {

namespace fs = std::filesystem;

// Files named one by one in the summary; the rest are counted.
constexpr std::size_t kLeftOutNamed = 12;

// Thrown from the scan callback to leave scanFiles as soon as Cancel is seen; caught in readFiles.
struct TCancelled {};

// The work's answer, the window's events handled meanwhile so that it paints
// and answers.
template <class T> T waitAnswering(std::future<T>& job)
{
    // Polls every 10 ms; get() passes on any exception the job threw.
    while (job.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return job.get();
}

// What the reading has done so far, read by the window's thread.
struct TReadingState {
    std::atomic<bool> cancel{false};
    std::atomic<std::size_t> found{0};
    std::atomic<std::size_t> read{0};
    std::atomic<std::uint64_t> bytes{0};
    // The current path is not atomic, so it is guarded; the counters beside it are read from the
    // window thread without a lock.
    std::mutex fileMutex;
    fs::path file;
};

TDiscReading readFiles(const fs::path& folder, const TScanSettings& settings, unsigned jobs,
                       TReadingState& state)
{
    TDiscReading reading;
    // A Cancel given while the folder is being walked takes effect only once the walk has ended.
    TWalk walk = walkPaths({folder});
    if (state.cancel) {
        reading.cancelled = true;
        return reading;
    }
    // Until the walk is done the progress window shows nothing found.
    state.found = walk.Files.size();
    for (const TScanProblem& problem : walk.Unreadable)
        reading.leftOut.push_back({problem.Path, "cannot be read: " + problem.Reason});
    try {
        scanFiles(walk.Files, settings, jobs, [&](std::size_t index, TScannedFile& r) {
            // Checked for each file, so a Cancel stops the scan at the next file that is handed
            // over.
            if (state.cancel) throw TCancelled{};
            const fs::path& file = walk.Files[index];
            {
                const std::lock_guard lock(state.fileMutex);
                state.file = file;
            }
            // index + 1 tells how far the list has come: with the third file (index 2) the window
            // shows 3 read.
            state.read = index + 1;
            // state.bytes counts every file handed over, skipped ones included, while
            // reading.bytes below counts only the files taken.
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
            // A name cut short or missing a letter would lead nowhere.
            if (!r.NameProblem.empty()) {
                reading.leftOut.push_back({file, r.NameProblem});
                return;
            }
            if (r.PathTooLong) {
                reading.leftOut.push_back({file, "its path is longer than a catalogue holds"});
                return;
            }
            reading.loss += r.Loss;
            reading.entries.push_back(r.Record);
            reading.bytes += r.Size;
            reading.seconds += r.Record.Duration;
        });
    } catch (const TCancelled&) {
        // Partial results are dropped entirely, so a cancelled reading adds nothing.
        reading = {};
        reading.cancelled = true;
    }
    // Set on every path, including a cancel, so a summary can name the encoding.
    reading.encoding = settings.Encoding;
    return reading;
}

// A label or text as stored, for the user.
QString storedText(std::string_view stored, TTextEncoding encoding)
{
    // A default TTextEncoding is shown as CP-1252 through cp1252ToUtf8; any other goes through
    // toUtf8, and the count of lost characters is dropped.
    return QString::fromStdString(encoding == TTextEncoding() ? cp1252ToUtf8(stored)
                                                              : toUtf8(encoding, stored).text);
}

QString fileText(const fs::path& file)
{
    return pathText(file);
}

} // namespace

QString leftOutSummary(const std::vector<TDiscReading::TLeftOut>& leftOut)
{
    // An empty list gives an empty text. With 15 files the text reads "15 files were left out:",
    // names the first 12, one per line, and ends with "and 3 more."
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

namespace {

// The left-out files after a summary's first sentence, when there are any,
// and the texts that lost characters.
QString withLeftOut(const TDiscReading& reading)
{
    // The summary starts on a new line so that it can follow whatever sentence the caller has
    // already written.
    QString text = reading.leftOut.empty()
                       ? QString()
                       : QStringLiteral("\r\n") + leftOutSummary(reading.leftOut);
    // For example, two texts missing three characters between them add "2 texts lost 3 characters
    // that" followed by the encoding's name and "cannot hold".
    if (reading.loss.Texts > 0) {
        const QLocale locale;
        const auto count = [&](std::size_t n, const QString& one, const QString& many) {
            return n == 1 ? one : many.arg(locale.toString(static_cast<qulonglong>(n)));
        };
        text += QStringLiteral("\r\n") +
                count(reading.loss.Texts, QStringLiteral("1 text"), QStringLiteral("%1 texts")) +
                QStringLiteral(" lost ") +
                count(reading.loss.Chars, QStringLiteral("1 character"),
                      QStringLiteral("%1 characters")) +
                QStringLiteral(" that %1 cannot hold; what fits was stored.")
                    .arg(QString::fromUtf8(reading.encoding.name().data(),
                                           static_cast<qsizetype>(reading.encoding.name().size())));
    }
    return text;
}

} // namespace

// Compares stored label bytes exactly; the dialog receives this as its callback for counting the
// entries that carry a label.
int TAddDiscCommand::entriesWithLabel(const std::string& label) const
{
    int count = 0;
    for (const TMPEGAudio* entry : m_window.AudioList.items())
        if (entry->Record.VolumeLabel.view() == label) ++count;
    return count;
}

// Checked in this order: running from a CD, no catalogue open, then write permission on the file.
// An empty answer means the change may go ahead.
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

void TAddDiscCommand::run(TTextEncoding encoding)
{
    m_encoding = encoding;
    TPrompter& prompter = m_window.prompter();
    if (const QString why = refusal(); !why.isEmpty()) {
        prompter.message(&m_window, why, TMsgDlgType::mtInformation, mbOK);
        return;
    }
    TfrmAddDisc dialog(
        prompter, [this](const std::string& label) { return entriesWithLabel(label); }, &m_window,
        encoding);
    if (const auto& changes = m_window.start().volumeChanges) dialog.followVolumeChanges(*changes);
    if (prompter.run(dialog) != QDialog::Accepted) return;
    // A label that already lists entries sends the reading to the comparison instead of a plain
    // append.
    readAndAdd(dialog.folder(), dialog.label(), dialog.relativePaths(), dialog.listedEntries() > 0);
}

QString TAddDiscCommand::mountedLabelOf(const TMPEGAudio& entry, TTextEncoding encoding) const
{
    const std::string_view label = entry.Record.VolumeLabel.view();
    // Empty unless the label is set and a drive with that label is mounted now.
    if (label.empty() || FindDriveByLabel(label, entry.DriveTypes, encoding).empty()) return {};
    return storedText(label, encoding);
}

void TAddDiscCommand::updateDisc(const QString& label, TTextEncoding encoding)
{
    m_encoding = encoding;
    TPrompter& prompter = m_window.prompter();
    if (const QString why = refusal(); !why.isEmpty()) {
        prompter.message(&m_window, why, TMsgDlgType::mtInformation, mbOK);
        return;
    }
    // The label is turned back into the catalogue's own encoding, so that it compares with the
    // stored records byte for byte.
    const std::string stored = fromUtf8(encoding, label.toStdString()).text;
    std::uint8_t driveTypes = 0;
    for (const TMPEGAudio* entry : m_window.AudioList.items())
        if (entry->Record.VolumeLabel.view() == stored) driveTypes |= entry->DriveTypes;
    const fs::path root = FindDriveByLabel(stored, driveTypes, encoding);
    if (root.empty()) {
        prompter.message(&m_window,
                         QStringLiteral("Disc ") + label +
                             QStringLiteral(" is not in a drive any more; insert it and try "
                                            "again."),
                         TMsgDlgType::mtInformation, mbOK);
        return;
    }
    readAndAdd(pathText(root), label, false, true);
}

TScanSettings TAddDiscCommand::scanSettings(const QString& label, bool relative) const
{
    TScanSettings settings;
    settings.Volumes = mountedVolumes();
    settings.Label = label.toStdString();
    settings.Encoding = m_encoding;
    // ID3v1 texts in a UTF-8 catalogue are read in the user's code page.
    if (const TEncodingName user = platform::userEncoding();
        user.ok() && user.encoding->id() != TEncodingId::Utf8)
        settings.TagEncoding = *user.encoding;
    if (relative) {
        // Resolved once here, as the scanner compares files with links resolved.
        std::error_code ec;
        // If resolving fails, the path as given is used, and its folder becomes the base for
        // relative paths.
        const fs::path catalogue = fs::weakly_canonical(pathFromText(m_window.CurrentFileName), ec);
        settings.RelativeTo =
            (ec ? pathFromText(m_window.CurrentFileName) : catalogue).parent_path();
    }
    return settings;
}

void TAddDiscCommand::readAndAdd(const QString& folder, const QString& label, bool relative,
                                 bool listed)
{
    TPrompter& prompter = m_window.prompter();
    // settings.ID3v2 points at this reader, so the settings must not be used once this call has
    // returned.
    const platform::TTagLibID3v2Reader id3v2;
    TScanSettings settings = scanSettings(label, relative);
    settings.ID3v2 = &id3v2;
    const TDiscReading reading = readDisc(folder, settings, label);
    // A cancelled reading ends quietly, with no message.
    if (reading.cancelled) return;
    if (listed) {
        compareAndUpdate(folder, label, settings, reading);
        return;
    }
    if (reading.entries.empty()) {
        prompter.message(&m_window,
                         QStringLiteral("No MPEG audio file was found in ") + folder +
                             QStringLiteral("; nothing was added.") + withLeftOut(reading),
                         TMsgDlgType::mtInformation, mbOK);
        return;
    }
    if (!appendEntries(reading)) return;
    reportAdded(reading, label);
}

void TAddDiscCommand::compareAndUpdate(const QString& folder, const QString& label,
                                       const TScanSettings& settings, const TDiscReading& reading)
{
    TPrompter& prompter = m_window.prompter();
    // The comparison runs on a worker thread. The lambda captures by reference, which holds only
    // because waitAnswering does not return until the job is done.
    const TDiscKey disc = discKeyFor(pathFromText(folder), settings);
    TDiscComparison comparison;
    {
        // A disc among a million entries takes a moment; the window keeps answering.
        Tcatfrm::TLongWork work(m_window);
        const auto items = m_window.AudioList.items();
        auto job = std::async(std::launch::async,
                              [&] { return compareDisc(items, disc, reading.entries); });
        comparison = waitAnswering(job);
    }
    const TDiscDifferences& differences = comparison.Differences;
    if (differences.empty()) {
        prompter.message(&m_window,
                         label + QStringLiteral(" is up to date: ") +
                             differencesSummary(differences) + QLatin1Char('.') +
                             withLeftOut(reading),
                         TMsgDlgType::mtInformation, mbOK);
        return;
    }
    TfrmDiscChanges dialog(label, differences, &m_window);
    // Update rewrites the disc's entries; AddBeside appends the new reading as extra entries
    // unless it is empty; any other answer changes nothing.
    switch (prompter.run(dialog)) {
    case TfrmDiscChanges::Update:
        if (!replaceDisc(reading, comparison)) return;
        prompter.message(&m_window,
                         QStringLiteral("Updated ") + label + QStringLiteral(": ") +
                             differencesSummary(differences) + QLatin1Char('.') +
                             withLeftOut(reading),
                         TMsgDlgType::mtInformation, mbOK);
        return;
    case TfrmDiscChanges::AddBeside:
        if (reading.entries.empty() || !appendEntries(reading)) return;
        reportAdded(reading, label);
        return;
    default:
        return;
    }
}

// The worker answers an empty string on success and a sentence saying why otherwise. Only
// catalogues of the current version are rewritten, and their header bytes are copied through
// unchanged.
bool TAddDiscCommand::replaceDisc(const TDiscReading& reading, const TDiscComparison& comparison)
{
    const fs::path file = pathFromText(m_window.CurrentFileName);
    std::string failure;
    {
        Tcatfrm::TLongWork work(m_window);
        const auto progress = std::make_unique<TfrmProgress>(&m_window);
        progress->setWindowTitle(QStringLiteral("Saving..."));
        progress->show();
        const auto items = m_window.AudioList.items();
        auto job = std::async(std::launch::async, [&]() -> std::string {
            // The header goes back as its own bytes, so that it stays what it was.
            TFileByteSource source(file);
            TDatafileHeader header;
            TDatafileLayout layout;
            if (!source.isOpen() || ReadDatafileHeader(source, header, layout) != kResultOk ||
                !header.AppId || !header.HeaderData)
                return "its header cannot be read";
            if (header.Version != kDatafileVersionCurrent)
                return "it is a catalogue of an older version; save it as a catalogue first";
            std::vector<std::uint8_t> head(DatafileHeaderLength(header));
            if (!source.seek(0) || source.read(head.data(), head.size()) != head.size())
                return "its header cannot be read";
            TOutputFile out;
            // Opened only after the header has been read and checked, so a refused catalogue is
            // left untouched.
            if (!out.open(file, TOutputFile::Mode::Replace)) return out.errorText();
            if (!writeUpdatedCatalogue(out, head, items, reading.entries, comparison,
                                       TDiscUpdateMode::Replace) ||
                !out.commit()) {
                std::string reason = out.errorText();
                out.discard();
                // errorText may be empty, so a general sentence takes its place and the message
                // always gives a reason.
                return reason.empty() ? std::string("it could not be written") : reason;
            }
            return {};
        });
        failure = waitAnswering(job);
    }
    if (!failure.empty()) {
        m_window.prompter().message(&m_window,
                                    QStringLiteral("File ") + m_window.CurrentFileName +
                                        QStringLiteral(" could not be saved.\r\n") +
                                        QString::fromLocal8Bit(failure),
                                    TMsgDlgType::mtError, mbOK);
        return false;
    }
    // The list shows the file as written, in the order it was shown in.
    const int column = m_window.sortColumn();
    const bool descending = m_window.sortDescending();
    m_window.LoadCatalogue();
    if (column >= 0) m_window.catalogueList().orderBy(column, descending);
    return true;
}

TDiscReading TAddDiscCommand::readDisc(const QString& folder, const TScanSettings& settings,
                                       const QString& label)
{
    // hardware_concurrency may answer 0, and at least one job is always used.
    const unsigned jobs = std::max(1u, std::thread::hardware_concurrency());

    Tcatfrm::TLongWork work(m_window);
    TReadingState state;
    const fs::path root = pathFromText(folder);
    auto job = std::async(std::launch::async, [&] {
        // beforeReading, when set, runs on the worker thread before any file is read.
        if (beforeReading) beforeReading();
        return readFiles(root, settings, jobs, state);
    });
    std::unique_ptr<TfrmScanProgress> progress;
    QElapsedTimer clock;
    clock.start();
    // Starting at -1000 makes the first refresh happen as soon as the progress window appears.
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
        // Refreshed at most once every 100 ms, though events are still handled every 10 ms.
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
    if (state.cancel) {
        // The worker may finish after Cancel was clicked but before it checked the flag, so this
        // check is made again here.
        reading = TDiscReading{};
        reading.cancelled = true;
    }
    return reading;
}

bool TAddDiscCommand::appendEntries(const TDiscReading& reading)
{
    // Only the new records go to WriteDatafile. The window's list and totals change only after the
    // write succeeds, so a failed save leaves them as they were.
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
        result = waitAnswering(job);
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
    // TotalFiles is taken from the list's count after the additions, not summed.
    m_window.TotalFiles = m_window.AudioList.Count();
    m_window.catalogueList().appendRows(reading.entries.size());
    m_window.pnlHeader->showFileCount(m_window.AudioList.Count());
    m_window.pnlBottom->showTotals(m_window.TotalFiles, m_window.TotalDuration,
                                   m_window.TotalLength);
    // Enabled because the list has changed.
    m_window.btnSave->setEnabled(true);
    return true;
}

void TAddDiscCommand::reportAdded(const TDiscReading& reading, const QString& label)
{
    const QLocale locale;
    const std::size_t n = reading.entries.size();
    // For example, 3 files of 13,107,200 bytes from CD1 give "Added 3 files (12.5 MB, ...) from
    // CD1.", the size counted in units of 1024.
    QString text =
        QStringLiteral("Added %1 (%2, %3) from %4.")
            .arg(n == 1
                     ? QStringLiteral("1 file")
                     : QStringLiteral("%1 files").arg(locale.toString(static_cast<qulonglong>(n))),
                 locale.formattedDataSize(static_cast<qint64>(reading.bytes), 1,
                                          QLocale::DataSizeTraditionalFormat),
                 totalDurationText(reading.seconds), label);
    // Left-out files and lost characters follow the first sentence.
    text += withLeftOut(reading);
    m_window.prompter().message(&m_window, text, TMsgDlgType::mtInformation, mbOK);
}

} // namespace qnlv
