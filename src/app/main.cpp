// The viewer's entry: the application object, the main window, the loop.
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTimer>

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
// itself once the command line's catalogue is shown, and closes: how the demo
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
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("qnlv %s\n", QNLV_VERSION);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: qnlv [CATALOGUE [/CDROM]]\n"
                    "       qnlv --help | --version\n\n"
                    "Opens CATALOGUE, a catalogue of MP3 files (.m3d); /CDROM (any letter case)\n"
                    "keeps the settings off the disc the program runs from. See qnlv(1).\n");
        return 0;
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
    if (argc >= 2 && !qnlv::isUtf8(argv[1])) start.undecodableArgument = argv[1];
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

    qnlv::Tcatfrm window(std::move(start));
    arrangeScreenshot(window);
    window.show();
    window.activateWindow();
    return app.exec();
}
