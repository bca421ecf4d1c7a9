/*
 * Tests how a file type is registered for the program on XDG desktops. RegisterFileAssociation
 * writes a shared-MIME-info package, a desktop entry and an icon under the target's data folder,
 * and may start update-mime-database through the target's startDetached hook. target() builds a
 * TAssociationTarget whose program path holds a space and whose hook only records requests, so the
 * tests can inspect what would have run. The cases cover Exec quoting, the files written, refusal
 * for paths an entry cannot name, recognition by Qt's MIME database, when the refresh runs, and
 * detection of a program installed for all users.
 */
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/association.h"

using namespace qnlv::platform;

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file simply
// fails the contains checks.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One recorded start request: the program and the arguments handed to startDetached.
struct Started {
    QString program;
    QStringList arguments;
};

} // namespace

class TestAssociation : public QObject {
    Q_OBJECT

private slots:
    void execArgumentQuoting_data();
    void execArgumentQuoting();
    void registersTypeEntryAndIcon();
    void nothingIsRegisteredForAProgramNoEntryCanName_data();
    void nothingIsRegisteredForAProgramNoEntryCanName();
    void typeIsRecognisedByNameAndContent();
    void refreshesOnlyOnChangeAndOnlyWithTheTool();
    void installedForAllUsers_data();
    void installedForAllUsers();

private:
    // The magic MP3DATA at offset 1 is what the package must declare and what the content test's
    // file carries. The hook appends to started and returns true without starting anything.
    TAssociationTarget target(const QString& dataHome, QList<Started>* started)
    {
        TAssociationTarget t;
        t.programPath = QStringLiteral("/opt/Quenlor 1.6/qnlv");
        t.dataHome = dataHome;
        t.icon = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
        t.magic = "MP3DATA";
        t.magicOffset = 1;
        t.startDetached = [started](const QString& program, const QStringList& args) {
            started->append({program, args});
            return true;
        };
        return t;
    }
};

void TestAssociation::execArgumentQuoting_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/usr/bin/qnlv"
                           << "\"/usr/bin/qnlv\"";
    QTest::newRow("blank") << "/opt/my apps/qnlv"
                           << "\"/opt/my apps/qnlv\"";
    QTest::newRow("reserved") << "/o/q\"$`\\"
                              << "\"/o/q\\\\\"\\\\$\\\\`\\\\\\\\\"";
    // An empty result means the path cannot be written into an entry at all; a line break is one
    // such case.
    QTest::newRow("line break") << "/o/a\nb"
                                << "";
    // Written doubled by the rules, but GLib looks for a program named with
    // the two signs and drops the entry.
    QTest::newRow("percent sign") << "/o/100%/qnlv"
                                  << "";
    // Qt's answer for a program in a folder whose name is not UTF-8.
    QTest::newRow("unknown") << ""
                             << "";
}

void TestAssociation::execArgumentQuoting()
{
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QCOMPARE(desktopExecArgument(path), exec);
}

void TestAssociation::registersTypeEntryAndIcon()
{
    QTemporaryDir data;
    QList<Started> started;
    RegisterFileAssociation("m3d", "madf", "MPEG Audio DataFile", 0, true,
                            target(data.path(), &started));

    // The package file is named from the type's short name and declares application/x- plus that
    // name, along with the comment, the *.m3d glob and the magic at its offset.
    const QByteArray xml = readFile(data.path() + "/mime/packages/quenlor-madf.xml");
    QVERIFY(xml.contains("type=\"application/x-madf\""));
    QVERIFY(xml.contains("<comment>MPEG Audio DataFile</comment>"));
    QVERIFY(xml.contains("pattern=\"*.m3d\""));
    QVERIFY(xml.contains("offset=\"1\" value=\"MP3DATA\""));

    const QString entryPath = data.path() + "/applications/qnlv.desktop";
    const QByteArray entry = readFile(entryPath);
    // Exec quotes the whole path, space included, and passes the opened file as %f.
    QVERIFY(entry.contains("\nExec=\"/opt/Quenlor 1.6/qnlv\" %f\n"));
    QVERIFY(entry.contains("\nMimeType=application/x-madf;\n"));
    QVERIFY(entry.contains("\nIcon=qnlv\n"));
    // The version belongs in the window's caption, not in the program's name.
    QVERIFY(entry.contains("\nName=Quenlor\n"));
    QVERIFY(QFile::exists(data.path() + "/icons/hicolor/scalable/apps/qnlv.svg"));

    // When desktop-file-validate is on the PATH, it also checks the written entry, and its output
    // becomes the failure message.
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty()) QSKIP("desktop-file-validate is not installed");
    QProcess validate;
    validate.start(validator, {entryPath});
    QVERIFY(validate.waitForFinished());
    QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
}

void TestAssociation::nothingIsRegisteredForAProgramNoEntryCanName_data()
{
    QTest::addColumn<QString>("programPath");
    QTest::newRow("folder name not UTF-8") << QString();
    QTest::newRow("percent sign") << "/opt/100%/qnlv";
    QTest::newRow("relative") << "qnlv";
}

// A type registered for a program no entry names would open its files with
// nothing, or with another program; better to leave it unregistered.
void TestAssociation::nothingIsRegisteredForAProgramNoEntryCanName()
{
    QFETCH(QString, programPath);
    QTemporaryDir data;
    QList<Started> started;
    auto t = target(data.path(), &started);
    t.programPath = programPath;
    RegisterFileAssociation("m3d", "madf", "MPEG Audio DataFile", 0, true, t);
    // After a refused registration the data folder stays empty and no refresh tool has been
    // started.
    QCOMPARE(QDir(data.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(started.isEmpty());
}

void TestAssociation::typeIsRecognisedByNameAndContent()
{
    const QString tool = QStandardPaths::findExecutable("update-mime-database");
    if (tool.isEmpty()) QSKIP("update-mime-database is not installed");
    // The MIME database reads the user's data folder once, at its first use.
    QTemporaryDir data;
    // This must be set before the QMimeDatabase below is created, so that Qt loads the database
    // built in this folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QList<Started> started;
    RegisterFileAssociation("m3d", "madf", "MPEG Audio DataFile", 0, true,
                            target(data.path(), &started));
    // The test runs the tool itself and waits for it, since the target's hook only records the
    // request.
    QVERIFY(QProcess::execute(tool, {data.path() + "/mime"}) == 0);

    QTemporaryDir files;
    const QString named = files.filePath("catalogue.m3d");
    const QString unnamed = files.filePath("renamed.bin");
    for (const QString& p : {named, unnamed}) {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One byte before MP3DATA puts the magic at offset 1; renamed.bin has a name that matches
        // no glob, so only its content can identify it under MatchContent.
        f.write(QByteArray("\x09MP3DATA\x01\x02", 10) + QByteArray(64, '\0'));
    }
    QMimeDatabase db;
    QCOMPARE(db.mimeTypeForFile(named).name(), QStringLiteral("application/x-madf"));
    QCOMPARE(db.mimeTypeForFile(unnamed, QMimeDatabase::MatchContent).name(),
             QStringLiteral("application/x-madf"));
    QCOMPARE(db.mimeTypeForName("application/x-madf").comment(),
             QStringLiteral("MPEG Audio DataFile"));
}

void TestAssociation::refreshesOnlyOnChangeAndOnlyWithTheTool()
{
    QTemporaryDir data;
    QList<Started> started;
    auto t = target(data.path(), &started);
    // A refresh is requested only when update-mime-database is on the PATH, so the first check
    // depends on that.
    const bool haveMimeTool = !QStandardPaths::findExecutable("update-mime-database").isEmpty();

    RegisterFileAssociation("m3d", "madf", "MPEG Audio DataFile", 0, true, t);
    if (haveMimeTool) {
        QVERIFY(!started.isEmpty());
        QVERIFY(started.front().program.endsWith("/update-mime-database"));
        QCOMPARE(started.front().arguments, QStringList{data.path() + "/mime"});
    }
    // The tool ran in the test's imagination only: give it its cache.
    QFile cache(data.path() + "/mime/mime.cache");
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.close();

    started.clear();
    RegisterFileAssociation("m3d", "madf", "MPEG Audio DataFile", 0, true, t);
    // With the cache present and nothing changed, a second registration starts nothing.
    QVERIFY(started.isEmpty());

    // Another program moved into the same place: the next start takes it back.
    t.programPath = "/usr/local/bin/qnlv";
    // A different program path rewrites the entry when overwrite is true.
    RegisterFileAssociation("m3d", "madf", "MPEG Audio DataFile", 0, true, t);
    QVERIFY(readFile(data.path() + "/applications/qnlv.desktop")
                .contains("Exec=\"/usr/local/bin/qnlv\" %f"));

    // Without overwrite, existing parts stay.
    t.programPath = "/elsewhere/qnlv";
    RegisterFileAssociation("m3d", "madf", "MPEG Audio DataFile", 0, false, t);
    QVERIFY(readFile(data.path() + "/applications/qnlv.desktop")
                .contains("Exec=\"/usr/local/bin/qnlv\" %f"));

    // A data folder that cannot be written is skipped without a word.
    QTemporaryDir blocked;
    QFile blocker(blocked.filePath("data"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file stands where the data folder should be, so every write under it fails; the call
    // must still return normally.
    RegisterFileAssociation("m3d", "madf", "MPEG Audio DataFile", 0, true,
                            target(blocked.filePath("data"), &started));
}

void TestAssociation::installedForAllUsers_data()
{
    // Inside a temporary folder that holds usr/bin/qnlv, usr/share/applications/qnlv.desktop,
    // a bare local/bin/qnlv, a build/qnlv and the link linked -> usr.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("prefixes");
    QTest::addColumn<bool>("installed");
    QTest::newRow("package") << "usr/bin/qnlv" << QStringList{"usr"} << true;
    // The build folder has no share/applications entry, so a program there counts as not installed
    // even though usr is also a prefix.
    QTest::newRow("build tree") << "build/qnlv" << QStringList{"usr", "build"} << false;
    QTest::newRow("binary copied without its entry")
        << "local/bin/qnlv" << QStringList{"local"} << false;
    // The link resolves to usr, so the prefix matches through it.
    QTest::newRow("prefix through a link") << "usr/bin/qnlv" << QStringList{"linked"} << true;
    // Empty and missing prefixes are passed over, and a later prefix can still match.
    QTest::newRow("second prefix") << "usr/bin/qnlv" << QStringList{"", "nowhere", "usr"} << true;
    QTest::newRow("other prefix's bin") << "usr/bin/qnlv" << QStringList{"local"} << false;
}

void TestAssociation::installedForAllUsers()
{
    QFETCH(QString, program);
    QFETCH(QStringList, prefixes);
    QFETCH(bool, installed);
    QTemporaryDir root;
    const QDir dir(root.path());
    for (const char* file :
         {"usr/bin/qnlv", "usr/share/applications/qnlv.desktop", "local/bin/qnlv", "build/qnlv"}) {
        // Creates each file's parent folders, then an empty file; only existence matters to the
        // check.
        QVERIFY(dir.mkpath(QFileInfo(dir.filePath(file)).path()));
        QFile f(dir.filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(dir.filePath("usr"), dir.filePath("linked")));
    // Relative prefixes are made absolute under the temporary root, and an empty one is left
    // empty.
    for (QString& p : prefixes)
        if (!p.isEmpty()) p = dir.filePath(p);
    QCOMPARE(qnlv::platform::installedForAllUsers(dir.filePath(program), prefixes), installed);
}

QTEST_GUILESS_MAIN(TestAssociation)
#include "test_association.moc"
