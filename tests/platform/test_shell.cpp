#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/shell.h"

using namespace qnlv::platform;

TEST(TemporaryPlaylist, BesideAProgramInAFolderOfItsOwnElseInTheCache)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString own = tmp.filePath(QStringLiteral("quenlor"));
    const QString bin = tmp.filePath(QStringLiteral("usr/bin"));
    const QString cache = tmp.filePath(QStringLiteral("cache/quenlor"));
    QDir().mkpath(own);
    QDir().mkpath(bin);

    EXPECT_EQ(temporaryPlaylistFile(own, cache), own + QStringLiteral("/$temp$.m3u"));
    EXPECT_EQ(temporaryPlaylistFile(own + QStringLiteral("/"), cache),
              own + QStringLiteral("/$temp$.m3u"));
    EXPECT_FALSE(QDir(cache).exists());

    EXPECT_EQ(temporaryPlaylistFile(bin, cache), cache + QStringLiteral("/$temp$.m3u"));
    EXPECT_TRUE(QDir(cache).exists());
    EXPECT_EQ(temporaryPlaylistFile(tmp.filePath(QStringLiteral("gone")), cache),
              cache + QStringLiteral("/$temp$.m3u"));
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

#include "test_shell.moc"
