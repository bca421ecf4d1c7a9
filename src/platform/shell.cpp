#include "shell.h"

#include <QDesktopServices>
#include <QDir>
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
    // Where the program keeps its settings beside itself it may keep this
    // too; an installed one does not litter a shared bin folder.
    if (keepsSettingsBesideProgram(programFolder))
        return withSlash(programFolder) + QStringLiteral("$temp$.m3u");
    QDir().mkpath(cacheFolder);
    return withSlash(cacheFolder) + QStringLiteral("$temp$.m3u");
}

} // namespace qnlv::platform
