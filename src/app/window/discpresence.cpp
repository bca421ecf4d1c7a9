/*
 * Finds out in the background which entries' discs are present, and runs the search again on each
 * volume change while entries are set. reset installs a new list and catalogue folder and starts a
 * pass. reorder swaps in a reordered list, restarting only a pass that is still running. stop
 * cancels work and clears the entries, which also makes later volume changes do nothing. Each pass
 * reports through found.
 */
#include "window/discpresence.h"

#include <new>
#include <utility>

#include "audio/drives.h"

namespace qnlv {

TDiscPresence::TDiscPresence(std::shared_ptr<platform::TVolumeChangeSource> source,
                             std::function<std::filesystem::path()> folder, QObject* parent)
    : QObject(parent), m_watcher(new platform::TVolumeWatcher(std::move(source), this)),
      m_folder(std::move(folder))
{
    connect(m_watcher, &platform::TVolumeWatcher::volumesChanged, this, [this] {
        if (m_entries) start();
    });
}

void TDiscPresence::reset(std::vector<const TMPEGAudio*> entries, TTextEncoding encoding)
{
    // The previous pass is stopped first, so an empty list leaves no entries and no pass; the
    // encoding is stored either way.
    stop();
    m_encoding = encoding;
    if (entries.empty()) return;
    m_entries = std::make_shared<const std::vector<const TMPEGAudio*>>(std::move(entries));
    // The folder is asked for once per reset, and every later pass reuses it.
    m_catalogueFolder = m_folder ? m_folder() : std::filesystem::path();
    start();
}

void TDiscPresence::reorder(std::vector<const TMPEGAudio*> entries)
{
    if (!m_entries) return;
    m_entries = std::make_shared<const std::vector<const TMPEGAudio*>>(std::move(entries));
    if (m_work.isRunning()) start();
}

void TDiscPresence::stop()
{
    m_work.cancel();
    m_entries.reset();
}

void TDiscPresence::start()
{
    // The pass captures its own copies of the entries pointer, folder, encoding and volumes, so a
    // later reset or reorder does not change a pass already running.
    m_work.start(
        [this, entries = m_entries, folder = m_catalogueFolder, encoding = m_encoding,
         volumes = m_watcher->volumes()](std::stop_token stop) -> TBackgroundWork::TAnswer {
            std::optional<find::TPresence> presence;
            try {
                // The look handed over holds every label: nothing here asks the
                // provider, which belongs to the window's thread.
                TVolumeSnapshot snapshot(*volumes);
                presence = find::findPresence(*entries, folder, snapshot, stop, encoding);
            } catch (const std::bad_alloc&) {
                // Nothing is known to be here; the next change tries again.
                return [this] { emit found({}); };
            }
            // With no presence there is no answer, so found is not emitted.
            if (!presence) return {};
            return [this, presence = std::move(*presence)] { emit found(presence); };
        });
}

} // namespace qnlv
