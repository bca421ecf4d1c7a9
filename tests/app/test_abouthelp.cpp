/*
 * Drives the About box and the help viewer through Qt Test: the box's labels, colours, size and
 * closing clicks, its web address, the help topics and the manual's internal links, and how help
 * and F1 behave beside an application-modal dialog and when the main window closes. initTestCase
 * registers UrlRecorder as the http and https handler, so opening an address records it instead of
 * reaching a browser, and installs the help file once through THelpKey. The viewer is reached
 * through the static THelpViewer::instance(), which can outlive a test, so init runs before each
 * test function to clear the recorded URLs and close any leftover viewer. cleanupTestCase removes
 * the URL handlers again.
 */
#include <QDesktopServices>
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include "appsupport.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/copyfolderdialog.h"
#include "help/helpviewer.h"

using namespace qnlv;

// Takes the place of the desktop's handlers for web and file addresses.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every URL passed to open, in arrival order; init empties it so each test sees only its own
    // openings.
    QList<QUrl> opened;
public slots:
    // Invoked by name ("open") through QDesktopServices::setUrlHandler, so its signature must stay
    // one const QUrl& argument.
    void open(const QUrl& url) { opened << url; }
};

// Its private slots run in declaration order, each preceded by init, while urls stays registered
// as the web handler for the whole run.
class TestAboutHelp : public QObject {
    Q_OBJECT

    UrlRecorder urls;

    // Closes the viewer, then delivers the pending DeferredDelete events so anything queued for
    // deletion is destroyed now, not at a later loop pass; the QVERIFY then checks that instance()
    // reports no viewer. A failure returns only from this helper, not from the calling test.
    static void closeHelp()
    {
        if (THelpViewer* v = THelpViewer::instance()) {
            v->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY(!THelpViewer::instance());
    }

    static QString shownPage()
    {
        // Gives only the file name of the browser's current source, e.g. "main.html"; with no
        // viewer it gives an empty string, so comparisons fail instead of dereferencing null.
        THelpViewer* v = THelpViewer::instance();
        return v ? v->browser()->source().fileName() : QString();
    }

    // A click as the window system delivers it: Qt drops it when a modal
    // window blocks the target's window.
    static void clickThroughWindow(QWidget* target)
    {
        QWidget* window = target->window();
        // The target's centre is mapped into the top-level widget's coordinates because the click
        // is sent to that window's QWindow, not to the widget itself.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          target->mapTo(window, target->rect().center()));
    }

private slots:
    void initTestCase()
    {
        // Both web schemes are captured so that TfrmAbout::webAddress lands in urls whichever of
        // the two it uses.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &urls, "open");
        // Done once for the whole run; the F1 tests name no help file themselves and rely on this
        // installation.
        THelpKey::install(QString::fromLatin1(kHelpFile));
    }
    void cleanupTestCase()
    {
        // Gives the schemes back to the desktop so nothing later in the process calls into urls.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    void init()
    {
        // Runs before every test function; a viewer surviving from an earlier test would break the
        // !instance() checks below.
        urls.opened.clear();
        closeHelp();
    }

    void aboutShowsVersionAndBuildEachTime()
    {
        // Two rounds, each with a freshly built box, so the labels must be filled on every show
        // and not only the first.
        for (int i = 0; i < 2; ++i) {
            TfrmAbout about;
            QCOMPARE(about.windowTitle(), QStringLiteral("About"));
            // Before show the label holds only its design text; the version is put in when the box
            // is shown, which the compare after qWaitForWindowExposed confirms.
            QCOMPARE(about.lblVersion->text(), QStringLiteral("Version"));
            about.show();
            QVERIFY(QTest::qWaitForWindowExposed(&about));
            QCOMPARE(about.lblVersion->text(), QStringLiteral("Version 1.6"));
            QCOMPARE(about.lblBuild->text(), QStringLiteral("Build 6332"));
            QCOMPARE(about.Label4->text(), TfrmAbout::webAddress());
            QCOMPARE(about.Label2->text(), TfrmAbout::credits());
            QCOMPARE(about.palette().color(QPalette::Window), QColor(Qt::yellow));
            // The design size 248×209, grown per dimension to the minimum size where that is
            // larger: a minimum of 260×200 would give 260×209.
            QCOMPARE(about.size(), QSize(248, 209).expandedTo(about.minimumSize()));
            QCOMPARE(about.Image1->pixmap().size(), QSize(36, 200));
        }
    }

    void clicksOnPictureAndBackgroundClose()
    {
        // The same closing click is tried on the picture and on the bare background.
        for (const bool onPicture : {true, false}) {
            TfrmAbout about;
            about.show();
            QVERIFY(QTest::qWaitForWindowExposed(&about));
            QWidget* target = onPicture ? static_cast<QWidget*>(about.Image1) : &about;
            // Background spot: 3 pixels in from the right edge at half the height, e.g. (245, 104)
            // for a 248×209 box.
            const QPoint spot = onPicture ? about.Image1->rect().center()
                                          : QPoint(about.width() - 3, about.height() / 2);
            QTest::mouseClick(target, Qt::LeftButton, {}, spot);
            // Either click must both hide the box and leave Accepted as its result.
            QVERIFY(!about.isVisible());
            QCOMPARE(about.result(), int(QDialog::Accepted));
        }
    }

    void webAddressOpensThePageAndLeavesTheBoxOpen()
    {
        TfrmAbout about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // A plain widget click on the address label: exactly that one URL must be recorded and the
        // box must stay open.
        QTest::mouseClick(about.Label4, Qt::LeftButton);
        QCOMPARE(urls.opened, QList<QUrl>{QUrl(TfrmAbout::webAddress())});
        QVERIFY(about.isVisible());
    }

    void topicsOpenTheirPages()
    {
        // Each showTopic goes to the single viewer and switches its page; for kTopicMainWindow
        // topic() reports 1.
        THelpViewer::showTopic(QString::fromLatin1(kHelpFile), kTopicMainWindow);
        QCOMPARE(THelpViewer::instance()->topic(), 1);
        QCOMPARE(shownPage(), QStringLiteral("main.html"));
        QCOMPARE(THelpViewer::instance()->browser()->documentTitle(),
                 QStringLiteral("The catalogue window"));
        THelpViewer::showTopic(QString::fromLatin1(kHelpFile), kTopicCopyDestination);
        QCOMPARE(shownPage(), QStringLiteral("copy.html"));
        QVERIFY(THelpViewer::instance()->browser()->toPlainText().contains(
            QStringLiteral("Keep existing file")));
        THelpViewer::showTopic(QString::fromLatin1(kHelpFile), kTopicExport);
        QCOMPARE(shownPage(), QStringLiteral("export.html"));

        // An unknown topic number still opens the viewer, on a page that names the number asked
        // for.
        THelpViewer::showTopic(QString::fromLatin1(kHelpFile), 99);
        QVERIFY(THelpViewer::instance()->browser()->toPlainText().contains(
            QStringLiteral("no topic 99")));
        closeHelp();
        // With no help file name nothing is shown; closeHelp just before makes sure a viewer seen
        // afterwards would be a new one.
        THelpViewer::showTopic(QString(), 1);
        QVERIFY(!THelpViewer::instance());
    }

    void everyLinkOfTheManualLeadsToAPage()
    {
        int pages = 0;
        // Walks every resource under :/help; only .html files count as pages and have their links
        // checked.
        for (QDirIterator it(QStringLiteral(":/help")); it.hasNext();) {
            const QString file = it.next();
            if (!file.endsWith(QLatin1String(".html"))) continue;
            ++pages;
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(f.readAll());
            // The value must run up to the closing quote without a '#', so "copy.html" is checked
            // while "copy.html#keep" and "#top" do not match and are skipped. Static, so it is
            // compiled once for all pages.
            static const QRegularExpression href(QStringLiteral("href=\"([^\"#]+)\""));
            for (auto m = href.globalMatch(html); m.hasNext();) {
                const QString target = m.next().captured(1);
                // Targets are resolved against :/help/ itself, so every link is taken as relative
                // to that folder; the failure message names the page and the broken target.
                QVERIFY2(QFile::exists(QStringLiteral(":/help/") + target),
                         qPrintable(file + " -> " + target));
            }
        }
        // The page count catches pages disappearing from the resources, which the link check alone
        // would pass silently.
        QCOMPARE(pages, 13);
    }

    void helpTakesInputWhileAModalDialogIsOpen()
    {
        // Once with F1 as the first way into help, once with the viewer already open before the
        // dialog becomes modal.
        for (const bool openedBeforeTheDialog : {false, true}) {
            QWidget main;
            setHelpContext(main, kTopicMainWindow);
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
            if (openedBeforeTheDialog)
                THelpViewer::showTopic(QString::fromLatin1(kHelpFile), kTopicMainWindow);

            test::TTestPrompter prompter;
            TfrmFolderSelect dialog(prompter, &main);
            // As the program runs it: modal to the whole application.
            dialog.setWindowModality(Qt::ApplicationModal);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // Looked up through instance() on each call, since no viewer may exist when the lambda
            // is made.
            const auto contents = [] {
                return THelpViewer::instance()->findChild<QPushButton*>(
                    QStringLiteral("btnContents"));
            };
            if (openedBeforeTheDialog) {
                // The viewer opened before the dialog went modal must still take the Contents
                // click.
                clickThroughWindow(contents());
                QCOMPARE(shownPage(), QStringLiteral("index.html"));
            }
            // F1 in the dialog's folder field must bring up the copy-destination page in both
            // rounds.
            QTest::keyClick(dialog.ebSelectedFolder, Qt::Key_F1);

            THelpViewer* help = THelpViewer::instance();
            QVERIFY(help);
            QCOMPARE(shownPage(), QStringLiteral("copy.html"));
            QVERIFY(QTest::qWaitForWindowExposed(help));
            // Activation arrives through the event loop, so it is polled until it matches or times
            // out.
            QTRY_COMPARE(QApplication::activeWindow(), help);
            clickThroughWindow(contents());
            QCOMPARE(shownPage(), QStringLiteral("index.html"));

            // The dialog waits for its answer and still takes one.
            QTest::keyClick(dialog.windowHandle(), Qt::Key_X);
            // The key sent to the dialog's window reached the folder field, which still holds the
            // focus there.
            QCOMPARE(dialog.ebSelectedFolder->text(), QStringLiteral("x"));

            // Escape closes the viewer and instance() reports none at once, before any deferred
            // delete has been delivered.
            QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
            QVERIFY(!THelpViewer::instance());
            QVERIFY(dialog.isVisible());
            // Destroys objects queued for deletion before this round's dialog and main go out of
            // scope.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void closingTheMainWindowEndsTheProgramWhileHelpIsOpen()
    {
        QWidget main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        THelpViewer::showTopic(QString::fromLatin1(kHelpFile), kTopicMainWindow);
        QVERIFY(QTest::qWaitForWindowExposed(THelpViewer::instance()));

        // Queued, so the close runs inside exec() below; exec returns 0 only if closing main ends
        // the program although the viewer is still open.
        QTimer::singleShot(0, &main, &QWidget::close);
        // Only a program kept alive by the help gets this far.
        QTimer stuck;
        // After 5000 ms the loop is ended with code 1, which fails the compare instead of leaving
        // the run hanging.
        stuck.setSingleShot(true);
        connect(&stuck, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        stuck.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
        // Once the loop has ended, no viewer is left.
        QVERIFY(!THelpViewer::instance());
    }

    void f1FollowsTheFocusUpToAWindowWithATopic()
    {
        QWidget main;
        setHelpContext(main, kTopicMainWindow);
        auto* edit = new QLineEdit(new QWidget(&main));
        QDialog copyDialog(&main);
        setHelpContext(copyDialog, kTopicCopyDestination);
        auto* folder = new QLineEdit(&copyDialog);
        QDialog plain(&main);
        auto* field = new QLineEdit(&plain);

        // The edit sits two levels below main and has no topic of its own; F1 climbs up to main's
        // topic 1.
        QTest::keyClick(edit, Qt::Key_F1);
        QCOMPARE(THelpViewer::instance()->topic(), 1);
        closeHelp();
        QTest::keyClick(folder, Qt::Key_F1);
        // Inside copyDialog the search stops at that dialog's topic 14, not main's.
        QCOMPARE(THelpViewer::instance()->topic(), 14);
        closeHelp();
        // A dialog without a topic does not borrow its owner's.
        QTest::keyClick(field, Qt::Key_F1);
        QVERIFY(!THelpViewer::instance());

        TfrmAbout about(&main);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // F1 on the About box and on its address label opens no viewer and does not close the box.
        QTest::keyClick(&about, Qt::Key_F1);
        QTest::keyClick(about.Label4, Qt::Key_F1);
        QVERIFY(!THelpViewer::instance());
        QVERIFY(about.isVisible());
    }
};

QTEST_MAIN(TestAboutHelp)
#include "test_abouthelp.moc"
