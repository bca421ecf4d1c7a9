/*
 * Registers a file type for the user the freedesktop way. It builds a shared-MIME XML package and
 * a desktop entry in memory, then writes each under the target's data folder only when the file is
 * missing or, with overwrite, when its content differs. writeIfNeeded is the single writer, so an
 * unchanged file is left alone and its database tool is not run again. The program path is quoted
 * into an Exec argument first, and when that fails nothing is written at all.
 * installedForAllUsers, separately, resolves paths to spot a system-wide installation.
 */
#include "association.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamWriter>

namespace qnlv::platform {
namespace {

const QString kDesktopEntryName = QStringLiteral("qnlv.desktop");
const QString kIconName = QStringLiteral("qnlv");
const QString kApplicationTitle = QStringLiteral("Quenlor");

// Callers act only on Written; Failed is treated the same as Unchanged.
enum class WriteResult { Unchanged, Written, Failed };

// Writes the file when it should be (re)written and its content differs.
WriteResult writeIfNeeded(const QString& path, const QByteArray& content, bool overwrite)
{
    // Without overwrite an existing file is kept. With it, a file that cannot be read, or that
    // reads differently, is written again.
    QFile existing(path);
    if (existing.exists()) {
        if (!overwrite) return WriteResult::Unchanged;
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
            return WriteResult::Unchanged;
    }
    // The parent folder is made first, because a fresh data home may lack mime/packages or
    // applications. QSaveFile writes to a temporary file that commit puts in place, so a failed
    // write leaves the old file intact.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return WriteResult::Failed;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return WriteResult::Failed;
    file.write(content);
    return file.commit() ? WriteResult::Written : WriteResult::Failed;
}

// Index 0 gives the plain name; for example, index 2 gives "qnlv-2".
QString iconName(int iconIndex)
{
    return iconIndex == 0 ? kIconName : kIconName + QLatin1Char('-') + QString::number(iconIndex);
}

QByteArray mimeTypeXml(const QString& mimeType, const QString& extension,
                       const QString& description, const QString& icon,
                       const TAssociationTarget& target)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("mime-info"));
    w.writeDefaultNamespace(
        QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    w.writeStartElement(QStringLiteral("mime-type"));
    w.writeAttribute(QStringLiteral("type"), mimeType);
    w.writeTextElement(QStringLiteral("comment"), description);
    w.writeEmptyElement(QStringLiteral("icon"));
    w.writeAttribute(QStringLiteral("name"), icon);
    w.writeEmptyElement(QStringLiteral("glob"));
    w.writeAttribute(QStringLiteral("pattern"), QStringLiteral("*.") + extension);
    // The magic element is written only when bytes were given. Each byte becomes one character
    // through Latin-1, and the offset is written as its decimal number.
    if (!target.magic.isEmpty()) {
        w.writeStartElement(QStringLiteral("magic"));
        w.writeAttribute(QStringLiteral("priority"), QStringLiteral("50"));
        w.writeEmptyElement(QStringLiteral("match"));
        w.writeAttribute(QStringLiteral("type"), QStringLiteral("string"));
        w.writeAttribute(QStringLiteral("offset"), QString::number(target.magicOffset));
        w.writeAttribute(QStringLiteral("value"), QString::fromLatin1(target.magic));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

// The multi-argument arg replaces only %1 to %4, so %f stays for the launcher to fill with the
// opened file's path. exec arrives already quoted.
QByteArray desktopEntry(const QString& exec, const QString& mimeType, const QString& icon)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=%1\n"
                                  "GenericName=MP3 Catalogue Viewer\n"
                                  "Comment=View catalogues of MP3 files and choose what to copy\n"
                                  "Exec=%2 %f\n"
                                  "Icon=%3\n"
                                  "Terminal=false\n"
                                  "Categories=AudioVideo;Audio;Qt;\n"
                                  "Keywords=catalogue;catalog;MP3;music;playlist;CD;disc;\n"
                                  "MimeType=%4;\n")
                       .arg(kApplicationTitle, exec, icon, mimeType);
    return text.toUtf8();
}

// Returns false when the tool is not found on PATH. Otherwise it returns what the target's
// starter, or QProcess when none is set, reports.
bool startTool(const TAssociationTarget& target, const QString& tool, const QString& folder)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return false;
    // The program itself, not a shell: the folder is one argument whatever it holds.
    if (target.startDetached) return target.startDetached(program, {folder});
    return QProcess::startDetached(program, {folder});
}

} // namespace

// dataHome is the user's writable generic data location, which is where RegisterFileAssociation
// writes.
TAssociationTarget userAssociationTarget(const QByteArray& icon, const QByteArray& magic,
                                         int magicOffset)
{
    TAssociationTarget target;
    target.programPath = QCoreApplication::applicationFilePath();
    target.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    target.icon = icon;
    target.magic = magic;
    target.magicOffset = magicOffset;
    return target;
}

bool installedForAllUsers(const QString& programFilePath, const QStringList& prefixes)
{
    // Compared as the file system resolves them: /usr/local may be a link,
    // and a merged /bin is /usr/bin.
    const QString folder = QFileInfo(programFilePath).canonicalPath();
    // canonicalPath is empty for a file that does not exist, and such a program is never counted
    // as installed.
    if (folder.isEmpty()) return false;
    for (const QString& prefix : prefixes) {
        if (prefix.isEmpty()) continue;
        const QDir root(prefix);
        // For the prefix /usr, this is true when /usr/bin resolves to the program's folder and
        // /usr/share/applications/qnlv.desktop exists.
        if (QFileInfo(root.filePath(QStringLiteral("bin"))).canonicalFilePath() == folder &&
            QFileInfo::exists(root.filePath(QStringLiteral("share/applications/")) +
                              kDesktopEntryName))
            return true;
    }
    return false;
}

bool installedForAllUsers()
{
    return installedForAllUsers(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("/usr"), QStringLiteral(QNLV_INSTALL_PREFIX)});
}

QString desktopExecArgument(const QString& argument)
{
    // Qt names no program when the program's folder is not UTF-8.
    if (argument.isEmpty()) return {};
    // Each of " ` $ gets one backslash and each backslash becomes two for the quoting; the entry's
    // string rules undo one more level, so both are doubled again. For example, /opt/a$b is
    // written as "/opt/a\\$b".
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        // A control character cannot be expressed, so the whole argument is refused.
        if (c.category() == QChar::Other_Control) return {};
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\"); // the quoting's backslash, escaped as a string's
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\"); // escaped for the quoting, then for the string
        else if (c == QLatin1Char('%'))
            // The rules double it, but GLib looks for the program with both
            // signs in its name and then drops the whole entry.
            return {};
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

void RegisterFileAssociation(const QString& extension, const QString& fileType,
                             const QString& description, int iconIndex, bool overwrite,
                             const TAssociationTarget& target)
{
    // Without a data folder, an extension or a type name, nothing is registered.
    if (target.dataHome.isEmpty() || extension.isEmpty() || fileType.isEmpty()) return;
    // A type whose files would open with no program, or with another one, is
    // worse than none: nothing is registered for a path no entry can name.
    const QString exec = QDir::isAbsolutePath(target.programPath)
                             ? desktopExecArgument(target.programPath)
                             : QString();
    if (exec.isEmpty()) return;
    // For example, fileType "foo" gives application/x-foo and the package
    // mime/packages/quenlor-foo.xml.
    const QString mimeType = QStringLiteral("application/x-") + fileType;
    const QString icon = iconName(iconIndex);
    const QDir data(target.dataHome);

    const QString mimeFolder = data.filePath(QStringLiteral("mime"));
    const auto mime = writeIfNeeded(
        mimeFolder + QStringLiteral("/packages/quenlor-") + fileType + QStringLiteral(".xml"),
        mimeTypeXml(mimeType, extension, description, icon, target), overwrite);
    // The MIME database is rebuilt when the package was written, or when mime.cache is absent so
    // that an existing package has not been indexed yet.
    if (mime == WriteResult::Written || !QFile::exists(mimeFolder + QStringLiteral("/mime.cache")))
        startTool(target, QStringLiteral("update-mime-database"), mimeFolder);

    // The program's icon is written whatever was there, like its default icon.
    if (!target.icon.isEmpty())
        writeIfNeeded(data.filePath(QStringLiteral("icons/hicolor/scalable/apps/")) + icon +
                          QStringLiteral(".svg"),
                      target.icon, true);

    const QString applications = data.filePath(QStringLiteral("applications"));
    const auto entry = writeIfNeeded(applications + QLatin1Char('/') + kDesktopEntryName,
                                     desktopEntry(exec, mimeType, icon), overwrite);
    // The desktop database is refreshed only when the entry itself was written; a rewritten icon
    // alone does not trigger it.
    if (entry == WriteResult::Written)
        startTool(target, QStringLiteral("update-desktop-database"), applications);
}

} // namespace qnlv::platform
