#pragma once

#include <functional>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qnlv::platform {

// Starts a program without waiting for it; true when it started.
using TStartDetached = std::function<bool(const QString& program, const QStringList& arguments)>;

// Where and for whom a file type is registered, and what recognises its files.
struct TAssociationTarget {
    QString programPath; // the program that opens the files
    QString dataHome;    // $XDG_DATA_HOME
    QByteArray icon;     // the program's icon (SVG); icon index 0
    QByteArray magic;    // bytes every file of the type holds ...
    int magicOffset = 0; // ... at this offset
    // Null: QProcess::startDetached, for the database tools.
    TStartDetached startDetached;
};

// The target for the running program and the user's own data folder.
TAssociationTarget userAssociationTarget(const QByteArray& icon, const QByteArray& magic,
                                         int magicOffset);

// Registers the file type the freedesktop way: a shared MIME type
// "application/x-<fileType>" with the description, the glob "*.<extension>"
// and the magic; a desktop entry "qnlv.desktop" that opens such files with
// the program; and the program's icon. With overwrite, every part is
// rewritten; without it, only the parts that are missing. The MIME and
// desktop databases are refreshed in the background when their tools are
// installed and something changed. Nothing is registered when the
// program's path cannot be named in the entry (see desktopExecArgument).
// Failures are silent: a file type that cannot be registered must not keep
// the program from starting.
void RegisterFileAssociation(const QString& extension, const QString& fileType,
                             const QString& description, int iconIndex, bool overwrite,
                             const TAssociationTarget& target);

// Whether the program at programFilePath was installed with the file type
// registered for every user: it lies in the bin folder of one of the
// prefixes, and that prefix holds the desktop entry the installation brings.
// A package installs under /usr, `make install` under the build's prefix;
// a program run from its build or unpacked into a folder of its own is not
// installed so, and registers the type for its user at every start.
bool installedForAllUsers(const QString& programFilePath, const QStringList& prefixes);
// The running program, with /usr and the prefix this build installs to.
bool installedForAllUsers();

// One argument of a desktop entry's Exec key, quoted and escaped as the
// desktop entry rules require; empty when it cannot be expressed there so
// that every reader of the entry takes it as it is: empty, or holding a
// control character or a percent sign.
QString desktopExecArgument(const QString& argument);

} // namespace qnlv::platform
