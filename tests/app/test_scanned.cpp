// A catalogue made by qnlv-cli scan, opened in the viewer.
#include <filesystem>
#include <memory>
#include <sstream>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include "appsupport.h"
#include "cli.h"
#include "support/fakedrives.h"
#include "support/tagfixtures.h"
#include "window/cataloguewindow.h"
#include "window/listmodel.h"

using namespace qnlv;
using namespace qnlv::test;
namespace fs = std::filesystem;

class TestScanned : public QObject {
    Q_OBJECT

private slots:
    void opensWithTitlesDurationsAndSizes();
};

void TestScanned::opensWithTitlesDurationsAndSizes()
{
    // Keeps the application running when the window is closed at the end.
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const fs::path music = root.filePath(QStringLiteral("music")).toStdString();
    fs::create_directories(music);
    // a.mp3 is a fixture with an ID3v1 tag appended, which gives the title and artist checked
    // below; b.mp3 has no tag.
    writeAll(music / "a.mp3", concat({mp3Fixture("mpeg1-l3-stereo.mp3"),
                                      id3v1Tag({.Title = "Song A", .Artist = "Band A"})}));
    writeAll(music / "b.mp3", mp3Fixture("vbr-xing.mp3"));
    const std::string cat = root.filePath(QStringLiteral("music.m3d")).toStdString();
    // The folder stands for a CD, so entries carry its label and paths inside it.
    const TScopedFakeDrives drives({{"/", dtFixed, ""}, {music, dtCDROM, "MUSIC01"}});
    std::ostringstream out, err;
    // Scans the folder into cat with the catalogue title Scanned; an exit code of 0 is required
    // before the viewer opens the catalogue.
    QCOMPARE(cli::runCli({"scan", music.string(), "-o", cat, "--title", "Scanned"}, out, err), 0);

    const QString program = root.filePath(QStringLiteral("quenlor")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(program));
    // The viewer opens cat as its command-line argument, with its program and config folders
    // inside the temporary directory and a file-type registration that does nothing.
    TViewerStart s;
    s.arguments = {QStringLiteral("qnlv"), QString::fromStdString(cat)};
    s.programFolder = program;
    s.configFolder = root.filePath(QStringLiteral("config")) + QLatin1Char('/');
    s.registerFileType = [] {};
    // TTestPrompter collects messages instead of showing them. Any message fails the test, with
    // the first one's text as the failure note.
    auto prompter = std::make_shared<TTestPrompter>();
    s.prompter = prompter;
    Tcatfrm w(std::move(s));
    w.show();
    w.activateWindow();
    // Waits up to 5000 ms for the window's first activation before reading anything from it.
    QVERIFY(QTest::qWaitFor([&] { return w.firstActivationDone(); }, 5000));

    QVERIFY2(prompter->messages.isEmpty(), qPrintable(prompter->messages.value(0).text));
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("lblTitle"))->text(), QStringLiteral("Scanned"));
    const TAudioListModel& m = *w.listModel();
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(m.cellText(0, TAudioListModel::colTitle), QStringLiteral("Song A"));
    QCOMPARE(m.cellText(0, TAudioListModel::colArtist), QStringLiteral("Band A"));
    QCOMPARE(m.cellText(0, TAudioListModel::colTime), QStringLiteral("0:01"));
    QCOMPARE(m.cellText(0, TAudioListModel::colFileName), QStringLiteral("a.mp3"));
    QCOMPARE(m.cellText(0, TAudioListModel::colVolume), QStringLiteral("MUSIC01"));
    // The untagged file shows [notag] as its title.
    QCOMPARE(m.cellText(1, TAudioListModel::colTitle), QStringLiteral("[notag]"));
    QCOMPARE(m.cellText(1, TAudioListModel::colTime), QStringLiteral("0:02"));
    // The stored file length is the file's size on disk, as a 32-bit value.
    QCOMPARE(w.AudioList.Items(0).Record.FileLength.get(),
             static_cast<std::int32_t>(fs::file_size(music / "a.mp3")));
    QCOMPARE(w.AudioList.Items(1).Record.FileLength.get(),
             static_cast<std::int32_t>(fs::file_size(music / "b.mp3")));
    QVERIFY(w.close());
}

QTEST_MAIN(TestScanned)
#include "test_scanned.moc"
