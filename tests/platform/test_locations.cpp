#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/locations.h"

using namespace qnlv::platform;

class TestLocations : public QObject {
    Q_OBJECT

private slots:
    void settingsFileByModeAndFolder_data();
    void settingsFileByModeAndFolder();
    void configFolderFollowsXdg();
    void folderOfKeepsTheSeparator();
};

void TestLocations::settingsFileByModeAndFolder_data()
{
    QTest::addColumn<bool>("cdrom");
    QTest::addColumn<QString>("programSubfolder");
    QTest::addColumn<QString>("expectedIn");
    QTest::addColumn<QString>("expectedName");
    QTest::newRow("unpacked program") << false << "quenlor"
                                      << "program"
                                      << "lyrathen.ini";
    QTest::newRow("installed into a bin folder") << false << "bin"
                                                 << "config"
                                                 << "lyrathen.ini";
    QTest::newRow("CD mode") << true << "quenlor"
                             << "config"
                             << "qnlv.ini";
}

void TestLocations::settingsFileByModeAndFolder()
{
    QFETCH(bool, cdrom);
    QFETCH(QString, programSubfolder);
    QFETCH(QString, expectedIn);
    QFETCH(QString, expectedName);
    QTemporaryDir root;
    const QString program = root.path() + QLatin1Char('/') + programSubfolder + QLatin1Char('/');
    const QString config = root.path() + QStringLiteral("/config/quenlor/");
    QVERIFY(QDir().mkpath(program));

    const QString file = mainSettingsFile(cdrom, program, config);
    QCOMPARE(file, (expectedIn == QLatin1String("program") ? program : config) + expectedName);
    // The chosen folder exists, so the first write at close finds it.
    QVERIFY(QDir(folderOf(file)).exists());
    QCOMPARE(folderOf(ownerSettingsFile(program, config)), cdrom ? program : folderOf(file));
}

void TestLocations::configFolderFollowsXdg()
{
    QTemporaryDir root;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path()));
    QCOMPARE(userConfigFolder(), root.path() + QStringLiteral("/quenlor/"));
    qputenv("XDG_CONFIG_HOME", saved);
}

void TestLocations::folderOfKeepsTheSeparator()
{
    QCOMPARE(folderOf(QStringLiteral("/music/cds/a.m3d")), QStringLiteral("/music/cds/"));
    QCOMPARE(folderOf(QStringLiteral("/a.m3d")), QStringLiteral("/"));
    QCOMPARE(folderOf(QString()), QString());
}

QTEST_GUILESS_MAIN(TestLocations)
#include "test_locations.moc"
