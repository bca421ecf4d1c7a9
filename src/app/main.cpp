// The viewer's entry: the application object, the main window, the loop.
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTimer>

#include "commandline.h"
#include "platform/association.h"
#include "platform/localeformat.h"
#include "platform/locations.h"
#include "platform/volumes.h"
#include "platform/volumewatch.h"
#include "util/textcodec.h"
#include "window/cataloguewindow.h"

namespace {

QByteArray programIcon()
{
    QFile icon(QStringLiteral(":/qnlv.svg"));
    return icon.open(QIODevice::ReadOnly) ? icon.readAll() : QByteArray();
}

// With QNLV_SCREENSHOT set to a file name, the window saves a picture of
// itself once the command line's catalogue shows its first rows (a large one
// goes on being read meanwhile; a small one is whole by then), and closes: how the demo
// shows the viewer on a machine without a display. The command line itself
// is left exactly as the viewer reads it.
void arrangeScreenshot(qnlv::Tcatfrm& window)
{
    const QString target = qEnvironmentVariable("QNLV_SCREENSHOT");
    if (target.isEmpty()) return;
    QObject::connect(&window, &qnlv::Tcatfrm::firstActivationFinished, &window, [&window, target] {
        QTimer::singleShot(300, &window, [&window, target] {
            if (window.grab().save(target))
                std::printf("qnlv: picture of the window saved to %s\n", qPrintable(target));
            else
                std::fprintf(stderr, "qnlv: could not save a picture to %s\n", qPrintable(target));
            window.close();
        });
    });
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before the application object exists, so that they need no display.
    const qnlv::TViewerCommandLine line =
        qnlv::readViewerCommandLine(std::vector<std::string>(argv, argv + argc));
    switch (line.action) {
    case qnlv::TViewerCommandLine::TAction::Version:
        std::printf("qnlv %s\n", QNLV_VERSION);
        return 0;
    case qnlv::TViewerCommandLine::TAction::Help:
        std::fputs(qnlv::viewerUsage(), stdout);
        return 0;
    case qnlv::TViewerCommandLine::TAction::Usage:
        std::fprintf(stderr, "qnlv: %s\n%s", line.problem.c_str(), qnlv::viewerUsage());
        return 2;
    case qnlv::TViewerCommandLine::TAction::Run:
        break;
    }
    QApplication app(argc, argv);
    qnlv::setUpApplication();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/qnlv.svg")));
    // The list's times and sizes use the user's separators.
    qnlv::FormatSettings() = qnlv::platform::formatSettingsFor(QLocale());
    // Copying, dragging and playing find a disc by its volume label.
    qnlv::platform::installVolumeProvider();

    qnlv::TViewerStart start;
    start.arguments = QCoreApplication::arguments();
    // QApplication has taken its own options out of argv by now.
    int first = 1;
    if (start.arguments.size() > 1 && start.arguments[1] == QLatin1String("--")) {
        start.arguments.removeAt(1);
        first = 2;
    }
    if (argc > first && !qnlv::isUtf8(argv[first])) start.undecodableArgument = argv[first];
    start.programFolder = qnlv::platform::programFolder();
    start.configFolder = qnlv::platform::userConfigFolder();
    // The list shows which discs are in a drive as they come and go.
    start.volumeChanges = qnlv::platform::makeMountTableSource();
    // An installed program's file type is registered for every user already.
    if (!qnlv::platform::installedForAllUsers()) {
        start.registerFileType = [] {
            qnlv::platform::RegisterFileAssociation(
                QStringLiteral("m3d"), QStringLiteral("madf"),
                QStringLiteral("MPEG Audio DataFile"), 0, true,
                qnlv::platform::userAssociationTarget(programIcon(), "MP3DATA", 1));
        };
    }

    // Never destroyed: see below. Held where leak checkers see it held.
    static qnlv::Tcatfrm* window = nullptr;
    window = new qnlv::Tcatfrm(std::move(start));
    arrangeScreenshot(*window);
    window->show();
    window->activateWindow();
    const int code = app.exec();
    // The window has written its settings as it closed. Its catalogue, up to
    // a million entries with their rows, index and orders, goes back to the
    // system with the rest of the process's memory in one step instead of
    // being taken apart piece by piece; only its threads are stopped first,
    // so that none runs on while the program ends. Everything else ends as
    // it always does: the application object, the display connection, the
    // clipboard handed to the desktop and the output flushed.
    window->stopWork();
    return code;
}
