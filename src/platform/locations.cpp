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
    return withSlash(QCoreApplication::applicationDirPath());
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
    const QFileInfo folder(programFolder);
    if (!folder.isDir() || !folder.isWritable()) return false;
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
    return slash < 0 ? QString() : path.left(slash + 1);
}

} // namespace qnlv::platform
