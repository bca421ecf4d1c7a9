#include "volumewatch.h"

#include <utility>

namespace qnlv::platform {

TVolumeWatcher::TVolumeWatcher(std::shared_ptr<TVolumeChangeSource> source, QObject* parent)
    : QObject(parent), m_source(std::move(source)),
      m_volumes(std::make_shared<const std::vector<TMountedVolume>>(MountedVolumes()))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &TVolumeWatcher::look);
    if (!m_source) return;
    // Not restarted by later changes: a table that keeps changing is still
    // looked at every kSettleMs, and the look comes after every change
    // that started or joined the burst.
    connect(m_source.get(), &TVolumeChangeSource::changed, this, [this] {
        if (!m_settle.isActive()) m_settle.start();
    });
}

void TVolumeWatcher::look()
{
    std::vector<TMountedVolume> now = MountedVolumes();
    // Mounts no drive stands for (a container's, the system's own) change
    // the table as well; they leave the volumes as they were.
    if (now == *m_volumes) return;
    m_volumes = std::make_shared<const std::vector<TMountedVolume>>(std::move(now));
    emit volumesChanged(m_volumes);
}

} // namespace qnlv::platform
