// The mount table of Linux as a source of volume changes.
#include "volumewatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace qnlv::platform {
namespace {

// The kernel marks an open mountinfo file with a priority event when a
// mount or unmount changes the process's view of the mounts, and poll()
// clears the mark as it reports it (proc(5)). The event loop polls the file
// with the rest, so it costs nothing while nothing changes.
class TMountTableSource final : public TVolumeChangeSource {
public:
    explicit TMountTableSource(int fd) : m_fd(fd), m_notifier(fd, QSocketNotifier::Exception)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this,
                &TVolumeChangeSource::notifyChanged);
    }
    ~TMountTableSource() override
    {
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }
    TMountTableSource(const TMountTableSource&) = delete;
    TMountTableSource& operator=(const TMountTableSource&) = delete;

private:
    int m_fd;
    QSocketNotifier m_notifier;
};

} // namespace

std::unique_ptr<TVolumeChangeSource> makeMountTableSource()
{
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<TMountTableSource>(fd);
}

} // namespace qnlv::platform
