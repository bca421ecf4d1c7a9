#include "shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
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

void openWithUserApplication(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString userCacheFolder()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)) +
           QStringLiteral("quenlor/");
}

QString temporaryPlaylistFile(const QString& programFolder, const QString& cacheFolder)
{
    const QFileInfo folder(programFolder);
    // A program installed into a shared bin folder does not litter it, even
    // when it could.
    if (folder.isDir() && folder.isWritable() &&
        QDir(programFolder).dirName() != QLatin1String("bin"))
        return withSlash(programFolder) + QStringLiteral("$temp$.m3u");
    QDir().mkpath(cacheFolder);
    return withSlash(cacheFolder) + QStringLiteral("$temp$.m3u");
}

} // namespace qnlv::platform
