#pragma once

#include <memory>
#include <vector>

#include <QObject>
#include <QTimer>

#include "audio/drives.h"

namespace qnlv::platform {

// Says that the mounted volumes may have changed. The system's mount table
// is one such source (makeMountTableSource); another system, or a test that
// mounts and unmounts a label in a drive provider of its own, calls
// notifyChanged itself. It may say so more often than anything changes.
class TVolumeChangeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notifyChanged() { emit changed(); }

signals:
    void changed();
};

// This system's mount table as a source, or null where there is no way to
// follow it: then the volumes are as they were looked at first. Nothing
// runs while nothing is mounted or unmounted.
std::unique_ptr<TVolumeChangeSource> makeMountTableSource();

// Follows a source of changes: once a burst of them has settled, it takes
// one new look at the volumes through the installed drive provider and,
// when that look differs from the last one, hands it on. It looks once when
// made. Runs on the thread that made it, as the provider's other users do.
class TVolumeWatcher : public QObject {
    Q_OBJECT
public:
    using TVolumes = std::shared_ptr<const std::vector<TMountedVolume>>;

    // source: none keeps the first look for good.
    explicit TVolumeWatcher(std::shared_ptr<TVolumeChangeSource> source, QObject* parent = nullptr);

    // The last look; never null, and never changed once handed out.
    const TVolumes& volumes() const { return m_volumes; }

    // How long a burst may last: mounting one disc changes the table several
    // times within a few milliseconds, and a desktop's automounter follows
    // the kernel's mount with its own.
    static constexpr int kSettleMs = 200;

signals:
    void volumesChanged(const qnlv::platform::TVolumeWatcher::TVolumes& volumes);

private:
    void look();

    std::shared_ptr<TVolumeChangeSource> m_source;
    QTimer m_settle;
    TVolumes m_volumes;
};

} // namespace qnlv::platform
