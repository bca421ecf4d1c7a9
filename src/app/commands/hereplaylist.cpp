#include "commands/hereplaylist.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include "audio/drives.h"
#include "commands/copycommand.h"
#include "dialogs/copyprogressdialog.h"
#include "widgets/gauge.h"
#include "window/cataloguewindow.h"

namespace qnlv {

QString leftOutText(const TPresentPlaylist& found)
{
    QStringList lines;
    for (const std::string& text : LeftOutTexts(found)) lines << QString::fromStdString(text);
    return lines.join(QStringLiteral("\r\n"));
}

TPresentPlaylist writeHerePlaylist(Tcatfrm& window, const std::vector<const TMPEGAudio*>& entries,
                                   const QString& playlist, const std::filesystem::path& folder,
                                   const QString& source, TPresentPlaylistOptions options)
{
    options.encoding = window.catalogueEncoding();
    // The wait counts from the click: reading the volumes' labels, the first
    // time on a cold system, can take longer than the files' search itself.
    QElapsedTimer clock;
    clock.start();
    Tcatfrm::TLongWork work(window);
    const int total = static_cast<int>(entries.size());
    std::unique_ptr<TfrmCopyProgress> progress;
    const auto showProgress = [&] {
        progress = std::make_unique<TfrmCopyProgress>(&window);
        progress->lblSource->setText(source);
        progress->lblDestination->setText(playlist);
        progress->Gauge->setMaxValue(total);
        progress->setWindowTitle(QStringLiteral("Finding files: 0 of %1").arg(total));
        progress->show();
        QCoreApplication::processEvents();
    };
    // So many entries never end before a window is worth showing: it comes
    // first, before anything that could keep it from showing.
    constexpr int kProgressAtOnceEntries = 20000;
    if (total >= kProgressAtOnceEntries) showProgress();

    std::uint8_t driveTypes = 0;
    for (const TMPEGAudio* entry : entries) driveTypes |= entry->DriveTypes;
    TVolumeSnapshot volumes;
    volumes.ReadLabels(driveTypes);

    std::atomic<bool> cancel{false};
    std::atomic<int> done{0};
    const std::filesystem::path target = pathFromText(playlist);
    auto job = std::async(std::launch::async, [&] {
        return WritePresentPlaylist(entries, target, folder, volumes, cancel, done, options);
    });
    // Most runs end before a window would be worth showing.
    constexpr int kProgressAfterMs = 400;
    while (job.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (!progress && clock.elapsed() >= kProgressAfterMs) showProgress();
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

} // namespace qnlv
