#include <unistd.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/volumes.h"
#include "platform/volumewatch.h"
#include "support/fakedrives.h"

using namespace qnlv;
using namespace qnlv::platform;
namespace fs = std::filesystem;

namespace {

bool hasRoot(const TVolumeWatcher::TVolumes& volumes, const fs::path& root)
{
    for (const TMountedVolume& v : *volumes)
        if (v.root == root) return true;
    return false;
}

int run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// The system's volumes as the drives, for the life of the object.
class TSystemVolumes {
public:
    TSystemVolumes() : m_previous(SetDriveProvider(makeVolumeProvider())) {}
    ~TSystemVolumes() { SetDriveProvider(m_previous); }
    TSystemVolumes(const TSystemVolumes&) = delete;
    TSystemVolumes& operator=(const TSystemVolumes&) = delete;

private:
    std::shared_ptr<TDriveProvider> m_previous;
};

// A small tmpfs, mounted until the object goes.
class TMountedTmpfs {
public:
    explicit TMountedTmpfs(const fs::path& point)
        : m_point(point),
          m_mounted(run("mount -t tmpfs -o size=64k quenlor-test " + point.string()) == 0)
    {
    }
    ~TMountedTmpfs()
    {
        if (m_mounted) unmount();
    }
    TMountedTmpfs(const TMountedTmpfs&) = delete;
    TMountedTmpfs& operator=(const TMountedTmpfs&) = delete;
    bool mounted() const { return m_mounted; }
    void unmount()
    {
        if (run("umount " + m_point.string()) != 0) run("umount -l " + m_point.string());
        m_mounted = false;
    }

private:
    fs::path m_point;
    bool m_mounted;
};

} // namespace

class TestVolumeWatch : public QObject {
    Q_OBJECT

private slots:
    void aBurstOfChangesIsOneLook();
    void theMountTableTellsOfAMountAndAnUnmount();
};

void TestVolumeWatch::aBurstOfChangesIsOneLook()
{
    test::TScopedFakeDrives drives({{"/media/cd", dtCDROM, "MUSIC07"}});
    auto source = std::make_shared<TVolumeChangeSource>();
    TVolumeWatcher watcher(source);
    QCOMPARE(drives.fake().rootsListed, 1);
    QCOMPARE(watcher.volumes()->size(), std::size_t(1));
    QCOMPARE(watcher.volumes()->front().label, std::string("MUSIC07"));
    QSignalSpy changes(&watcher, &TVolumeWatcher::volumesChanged);

    // The automounter's several changes for one disc: one look, once they settle.
    drives.fake().drives.push_back({"/media/cd1", dtCDROM, "MUSIC42"});
    for (int i = 0; i < 5; ++i) source->notifyChanged();
    QVERIFY(changes.wait(2000));
    QCOMPARE(drives.fake().rootsListed, 2);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(watcher.volumes()->size(), std::size_t(2));
    QCOMPARE(watcher.volumes()->back().label, std::string("MUSIC42"));

    // A change that leaves the volumes as they were is looked at, not passed on.
    source->notifyChanged();
    QTest::qWait(TVolumeWatcher::kSettleMs + 200);
    QCOMPARE(drives.fake().rootsListed, 3);
    QCOMPARE(changes.count(), 1);

    // Another disc in the same drive: same root, other label.
    drives.fake().drives.back().label = "MUSIC43";
    source->notifyChanged();
    QVERIFY(changes.wait(2000));
    QCOMPARE(watcher.volumes()->back().label, std::string("MUSIC43"));
}

void TestVolumeWatch::theMountTableTellsOfAMountAndAnUnmount()
{
    std::shared_ptr<TVolumeChangeSource> source = makeMountTableSource();
    QVERIFY(source);
    // Quiet while nothing changes: a source that fired on every turn of the
    // event loop would wake the processor thousands of times meanwhile.
    // Others on the machine may mount now and then.
    QSignalSpy said(source.get(), &TVolumeChangeSource::changed);
    QTest::qWait(300);
    QVERIFY2(said.count() < 10, qPrintable(QString::number(said.count())));
    if (::geteuid() != 0) QSKIP("mounting needs root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const fs::path point = fs::path(dir.path().toStdString()) / "mnt";
    fs::create_directory(point);

    const TSystemVolumes system;
    TVolumeWatcher watcher(source);
    QSignalSpy changes(&watcher, &TVolumeWatcher::volumesChanged);
    QVERIFY(!hasRoot(watcher.volumes(), point));
    QElapsedTimer clock;
    clock.start();
    TMountedTmpfs tmpfs(point);
    if (!tmpfs.mounted()) QSKIP("mounting is not allowed here");
    // Others may mount meanwhile: what counts is that this mount is seen in time.
    QVERIFY(QTest::qWaitFor([&] { return hasRoot(watcher.volumes(), point); }, 2000));
    QVERIFY(changes.count() >= 1);
    QVERIFY(clock.elapsed() < 2000);

    tmpfs.unmount();
    QVERIFY(QTest::qWaitFor([&] { return !hasRoot(watcher.volumes(), point); }, 2000));
}

QTEST_GUILESS_MAIN(TestVolumeWatch)
#include "test_volumewatch.moc"
