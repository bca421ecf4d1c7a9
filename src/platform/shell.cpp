#include "shell.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace qnlv::platform {
namespace {

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

} // namespace

namespace {

// Qt's messages from the thread that asks to open a file, held back while it
// asks; passed on when the request went out after all. Other threads'
// messages go on as ever.
struct THeldMessage {
    QtMsgType type;
    QString text;
};
std::mutex g_heldLock;
QList<THeldMessage>* g_held = nullptr; // under g_heldLock
std::thread::id g_holder;              // under g_heldLock
QtMessageHandler g_previous = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        const std::lock_guard lock(g_heldLock);
        if (g_held && std::this_thread::get_id() == g_holder) {
            g_held->append({type, text});
            return;
        }
    }
    if (g_previous) g_previous(type, context, text);
}

} // namespace

bool openWithOpener(const QString& opener, const QString& path, std::function<void()> noApplication,
                    int answerMs)
{
    // No parent: a process still running when the program ends is left to
    // go on, rather than killed with the player it is waiting for.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({path});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto since = std::make_shared<QElapsedTimer>();
    QObject::connect(process, &QProcess::finished, process,
                     [process, since, answerMs, noApplication = std::move(noApplication)](
                         int exitCode, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && exitCode != 0 &&
                             since->elapsed() <= answerMs && noApplication)
                             noApplication();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) process->deleteLater();
                     });
    since->start();
    process->start();
    return process->waitForStarted();
}

bool openWithUserApplication(const QString& path, std::function<void()> noApplication)
{
    // Qt hands a file to xdg-open and forgets it, so "no method available"
    // would reach the terminal only. The offscreen platform opens nothing
    // but what the program itself registered, so it keeps Qt's way.
    constexpr int kOpenerAnswerMs = 5000;
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!opener.isEmpty())
            return openWithOpener(opener, path, std::move(noApplication), kOpenerAnswerMs);
    }
    QList<THeldMessage> held;
    {
        const std::lock_guard lock(g_heldLock);
        g_held = &held;
        g_holder = std::this_thread::get_id();
    }
    g_previous = qInstallMessageHandler(holdMessage);
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    qInstallMessageHandler(g_previous);
    {
        const std::lock_guard lock(g_heldLock);
        g_held = nullptr;
    }
    if (opened)
        for (const THeldMessage& m : held) qt_message_output(m.type, QMessageLogContext(), m.text);
    return opened;
}

QString userCacheFolder()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)) +
           QStringLiteral("quenlor/");
}

QString temporaryPlaylistFile(const QString& cacheFolder)
{
    // The playlist has a name anyone can guess; beside the program, or in
    // any folder others may write, it could be replaced between its writing
    // and the player's reading, or a link there could steer the write.
    const QString folder = QDir(cacheFolder).absolutePath();
    const QByteArray name = QFile::encodeName(folder);
    if (!QDir().mkpath(QFileInfo(folder).absolutePath())) return {};
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return {};
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    const bool own = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
                     ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return own ? withSlash(folder) + QStringLiteral("$temp$.m3u") : QString();
}

} // namespace qnlv::platform
