#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>

#include "audio/mpegaudio.h"
#include "find/presence.h"
#include "platform/volumewatch.h"
#include "window/backgroundwork.h"

namespace qnlv {

// Which of a catalogue's entries are here (find/presence.h), kept up to
// date as discs are mounted and unmounted. The volumes are looked at on
// this object's thread, which is where the drive provider is used; which
// entries they hold is worked out on a thread of its own, one byte per
// entry, and arrives in one piece. The entries must stay in place until
// reset is given others.
class TDiscPresence : public QObject {
    Q_OBJECT
public:
    // source: what says the volumes may have changed; none looks once only.
    // folder: where the entries' relative paths start, asked at each reset.
    TDiscPresence(std::shared_ptr<platform::TVolumeChangeSource> source,
                  std::function<std::filesystem::path()> folder, QObject* parent = nullptr);

    // The entries in list order, or none, their labels and paths in
    // encoding: whatever runs stops, and their presence is worked out afresh.
    void reset(std::vector<const TMPEGAudio*> entries, TTextEncoding encoding = {});
    // The same entries in the list's new order: later answers come in it,
    // and one on its way in the old order is worked out again.
    void reorder(std::vector<const TMPEGAudio*> entries);
    // Stops the work until the next reset: afterwards nothing reads the entries.
    void stop();
    // An answer is on its way.
    bool isWorking() const { return m_work.isRunning(); }

signals:
    // By the list positions the entries had when given to reset.
    void found(const qnlv::find::TPresence& presence);

private:
    void start();

    platform::TVolumeWatcher* m_watcher;
    std::function<std::filesystem::path()> m_folder;
    std::filesystem::path m_catalogueFolder;
    TTextEncoding m_encoding;
    std::shared_ptr<const std::vector<const TMPEGAudio*>> m_entries;
    TBackgroundWork m_work;
};

} // namespace qnlv
