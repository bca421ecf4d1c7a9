#include "shell.h"

#include <mutex>
#include <thread>

#include <QDesktopServices>
#include <QDir>
#include <QList>
#include <QStandardPaths>
#include <QUrl>

#include "locations.h"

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

bool openWithUserApplication(const QString& path)
{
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

QString temporaryPlaylistFile(const QString& programFolder, const QString& cacheFolder)
{
    // Where the program keeps its settings beside itself it may keep this
    // too; an installed one does not litter a shared bin folder.
    if (keepsSettingsBesideProgram(programFolder))
        return withSlash(programFolder) + QStringLiteral("$temp$.m3u");
    QDir().mkpath(cacheFolder);
    return withSlash(cacheFolder) + QStringLiteral("$temp$.m3u");
}

} // namespace qnlv::platform
