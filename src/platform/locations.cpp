/*
 * Picks the folders for settings and user data. Settings sit beside the program when its folder is
 * known, writable, not the root and not named "bin"; otherwise they go in the user's configuration
 * folder, which is created only when it is chosen.
 */
#include "locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qnlv::platform {
namespace {

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString chooseFolder(const QString& programFolder, const QString& configFolder)
{
    if (keepsSettingsBesideProgram(programFolder)) return withSlash(programFolder);
    // The configuration folder is created only on this branch, so a program that keeps its
    // settings beside itself makes no folder in the user's configuration location.
    QDir().mkpath(configFolder);
    return withSlash(configFolder);
}

} // namespace

QString programFilePath()
{
    return QCoreApplication::applicationFilePath();
}

QString programFolder()
{
    // Qt names no folder for a program whose path it cannot decode (one not
    // in UTF-8); that is no folder, not the root.
    const QString folder = QCoreApplication::applicationDirPath();
    return folder.isEmpty() ? QString() : withSlash(folder);
}

QString userConfigFolder()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
           QStringLiteral("quenlor/");
}

QString userTemplateFolder()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
           QStringLiteral("quenlor/templates/");
}

bool keepsSettingsBesideProgram(const QString& programFolder)
{
    if (programFolder.isEmpty()) return false;
    const QFileInfo folder(programFolder);
    // The root is no program's own folder, whoever may write it.
    if (!folder.isDir() || !folder.isWritable() || QDir(programFolder).isRoot()) return false;
    // Only the folder's last name is compared: /usr/local/bin gives false, while a writable
    // /opt/player gives true.
    return QDir(programFolder).dirName() != QLatin1String("bin");
}

QString mainSettingsFile(bool cdromMode, const QString& programFolder, const QString& configFolder)
{
    if (cdromMode) {
        QDir().mkpath(configFolder);
        return withSlash(configFolder) + QStringLiteral("qnlv.ini");
    }
    return chooseFolder(programFolder, configFolder) + QStringLiteral("lyrathen.ini");
}

QString ownerSettingsFile(const QString& programFolder, const QString& configFolder)
{
    return chooseFolder(programFolder, configFolder) + QStringLiteral("corvane.ini");
}

QString folderOf(const QString& path)
{
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    // Only "/" counts as a separator: "music/a.mp3" gives "music/", and "a.mp3" gives an empty
    // string.
    return slash < 0 ? QString() : path.left(slash + 1);
}

} // namespace qnlv::platform
