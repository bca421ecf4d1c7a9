/*
 * Tests where settings files go and how folders are named. mainSettingsFile and ownerSettingsFile
 * choose between the program's folder and the user's configuration folder by mode and by where the
 * program lives, userConfigFolder follows XDG_CONFIG_HOME, and folderOf keeps the trailing
 * separator. main doubles as a helper: started with kShowProgramFolder, it prints programFolder()
 * in brackets and exits, and the non-UTF-8 test runs a copy of this binary that way.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/locations.h"

using namespace qnlv::platform;

namespace {

// Asks a copy of this program for its own folder.
constexpr const char* kShowProgramFolder = "--show-program-folder";

} // namespace

class TestLocations : public QObject {
    Q_OBJECT

private slots:
    void settingsFileByModeAndFolder_data();
    void settingsFileByModeAndFolder();
    void settingsNeverAtTheRootOrAnUnknownFolder();
    void programInAFolderNotInUtf8HasNoFolder();
    void configFolderFollowsXdg();
    void folderOfKeepsTheSeparator();
};

void TestLocations::settingsFileByModeAndFolder_data()
{
    QTest::addColumn<bool>("cdrom");
    QTest::addColumn<QString>("programSubfolder");
    QTest::addColumn<QString>("expectedIn");
    QTest::addColumn<QString>("expectedName");
    // A program in a folder of its own keeps lyrathen.ini beside it; a program in a bin folder, or
    // any program in CD mode, writes to the config folder, and CD mode names the file qnlv.ini.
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
    // In CD mode the owner file sits beside the program; otherwise it sits in the same folder as
    // the main file.
    QCOMPARE(folderOf(ownerSettingsFile(program, config)), cdrom ? program : folderOf(file));
}

void TestLocations::settingsNeverAtTheRootOrAnUnknownFolder()
{
    QTemporaryDir root;
    const QString config = root.path() + QStringLiteral("/config/quenlor/");
    // The root folder and an empty program folder are both unusable, so both files go to the
    // config folder.
    for (const QString& program : {QStringLiteral("/"), QString()}) {
        QCOMPARE(mainSettingsFile(false, program, config), config + QStringLiteral("lyrathen.ini"));
        QCOMPARE(ownerSettingsFile(program, config), config + QStringLiteral("corvane.ini"));
    }
}

// A copy of this test run from a folder whose name is not UTF-8 says which
// folder it takes for its own: none, where it once took the root and kept
// its settings there.
void TestLocations::programInAFolderNotInUtf8HasNoFolder()
{
    QTemporaryDir root;
    // The name ends in byte 0xE4, which alone is not valid UTF-8, so the folder is made through
    // std::filesystem from raw bytes.
    const std::string folder = QFile::encodeName(root.path()).toStdString() + "/Musik \xe4";
    std::filesystem::create_directory(folder);
    // Qt cannot name the folder to remove it.
    const auto removeFolder = qScopeGuard([&] { std::filesystem::remove_all(folder); });
    std::filesystem::copy_file(
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
        folder + "/test_locations");
    // Started through a link of a plain name; the system still names the
    // program by its folder's bytes.
    const QString link = root.filePath(QStringLiteral("link"));
    std::filesystem::create_directory_symlink(folder, QFile::encodeName(link).toStdString());

    QProcess run;
    run.start(link + QStringLiteral("/test_locations"), {QString::fromLatin1(kShowProgramFolder)});
    QVERIFY(run.waitForFinished());
    QCOMPARE(run.exitCode(), 0);
    // Empty brackets mean programFolder() returned an empty string for that copy.
    QCOMPARE(run.readAllStandardOutput(), QByteArray("[]"));
}

void TestLocations::configFolderFollowsXdg()
{
    QTemporaryDir root;
    // The old value is saved and put back afterwards, so later tests see the environment
    // unchanged.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path()));
    QCOMPARE(userConfigFolder(), root.path() + QStringLiteral("/quenlor/"));
    qputenv("XDG_CONFIG_HOME", saved);
}

void TestLocations::folderOfKeepsTheSeparator()
{
    QCOMPARE(folderOf(QStringLiteral("/music/cds/a.m3d")), QStringLiteral("/music/cds/"));
    QCOMPARE(folderOf(QStringLiteral("/a.m3d")), QStringLiteral("/"));
    // An empty path gives an empty folder, not the root.
    QCOMPARE(folderOf(QString()), QString());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Checked before QTest takes the arguments, so the copied binary only prints the folder and
    // exits with 0.
    if (argc == 2 && std::strcmp(argv[1], kShowProgramFolder) == 0) {
        std::printf("[%s]", QFile::encodeName(programFolder()).constData());
        return 0;
    }
    TestLocations test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_locations.moc"
