#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/shell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

using namespace qnlv::platform;

// The playlist's name is known to all, so its folder is the user's alone:
// made so when new, narrowed when wider, and refused when another user owns it.
TEST(TemporaryPlaylist, InAFolderOnlyItsUserMayEnter)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString cache = tmp.filePath(QStringLiteral("cache/quenlor"));
    const auto mode = [](const QString& folder) {
        struct stat st {};
        return ::stat(QFile::encodeName(folder).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    };

    EXPECT_EQ(temporaryPlaylistFile(cache), cache + QStringLiteral("/$temp$.m3u"));
    EXPECT_EQ(mode(cache), 0700u);
    ASSERT_EQ(::chmod(QFile::encodeName(cache).constData(), 0755), 0);
    EXPECT_EQ(temporaryPlaylistFile(cache + QStringLiteral("/")),
              cache + QStringLiteral("/$temp$.m3u"));
    EXPECT_EQ(mode(cache), 0700u);

    // A link to a folder of the user's own is as good as the folder.
    const QString link = tmp.filePath(QStringLiteral("cache/link"));
    ASSERT_TRUE(QFile::link(cache, link));
    EXPECT_EQ(temporaryPlaylistFile(link), link + QStringLiteral("/$temp$.m3u"));

    const QString file = tmp.filePath(QStringLiteral("cache/file"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(temporaryPlaylistFile(file).isEmpty());

    if (::geteuid() == 0) {
        const QString theirs = tmp.filePath(QStringLiteral("theirs"));
        QDir().mkpath(theirs);
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0777), 0);
        EXPECT_TRUE(temporaryPlaylistFile(theirs).isEmpty());
        EXPECT_EQ(mode(theirs), 0777u);
    }
}

namespace {

QStringList g_printed;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_printed << text;
}

} // namespace

// Stands in for the desktop's handler of files; says something as it takes one.
class TakesFiles : public QObject {
    Q_OBJECT
public:
    QStringList files;
public slots:
    void open(const QUrl& url)
    {
        files << url.toLocalFile();
        qWarning("taken");
    }
};

// The offscreen platform has nothing to open files with, as a desktop
// without a launcher has not: the caller hears it, the terminal does not.
TEST(OpenWithUserApplication, FalseAndSilentWhenNothingTakesTheFile)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "test_shell";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const QtMessageHandler before = qInstallMessageHandler(recordMessage);
    g_printed.clear();

    EXPECT_FALSE(openWithUserApplication(QStringLiteral("/tmp/song.mp3")));
    EXPECT_TRUE(g_printed.isEmpty()) << g_printed.join(QLatin1Char('\n')).toStdString();

    // When something takes the file, what was said on the way is passed on.
    TakesFiles taker;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &taker, "open");
    EXPECT_TRUE(openWithUserApplication(QStringLiteral("/tmp/song.mp3")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(taker.files, QStringList{QStringLiteral("/tmp/song.mp3")});
    EXPECT_EQ(g_printed, QStringList{QStringLiteral("taken")});
    qInstallMessageHandler(before);
}

// The desktop's opener ends at once with a failure when nothing takes the
// file ("no method available"); a player it starts may run for long.
TEST(OpenWithOpener, HearsTheOpenersQuickRefusal)
{
    int argc = 1;
    char name[] = "test_shell";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto opener = [&](const char* fileName, const QByteArray& body) {
        const QString path = tmp.filePath(QString::fromLatin1(fileName));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        return path;
    };
    const struct {
        const char* name;
        QByteArray body;
        bool refused;
    } cases[] = {
        {"none", "echo 'xdg-open: no method available' >&2; exit 3", true},
        {"takes", "exit 0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool refused = false;
        const QString program = opener(c.name, "echo \"$1\" > \"$0.ran\"; " + c.body);
        ASSERT_TRUE(openWithOpener(
            program, QStringLiteral("/tmp/a #1.mp3"), [&] { refused = true; }, 60000));
        QElapsedTimer waited;
        waited.start();
        QFile ran(program + QStringLiteral(".ran"));
        while (!(c.refused ? refused : ran.exists()) && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Its end is heard after its last command.
        for (QElapsedTimer after; !after.isValid() || after.elapsed() < 500;) {
            if (!after.isValid()) after.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_EQ(refused, c.refused);
        // The file name reaches the opener as it is.
        ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
        EXPECT_EQ(ran.readAll(), QByteArray("/tmp/a #1.mp3\n"));
    }
    EXPECT_FALSE(openWithOpener(
        tmp.filePath(QStringLiteral("missing")), QStringLiteral("/tmp/a.mp3"), [] {}, 60000));
}

#include "test_shell.moc"
