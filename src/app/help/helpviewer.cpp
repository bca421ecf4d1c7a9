#include "help/helpviewer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace qnlv {
namespace {

const char kHelpContextProperty[] = "HelpContext";

struct TopicPage {
    int topic;
    const char* page;
};

// The numbers other windows ask for; the manual's other pages are reached
// from its contents.
constexpr TopicPage kTopics[] = {
    {kTopicMainWindow, "main.html"},
    {kTopicCopyDestination, "copy.html"},
    {kTopicExport, "export.html"},
};

QPointer<THelpViewer>& openViewer()
{
    static QPointer<THelpViewer> viewer;
    return viewer;
}

} // namespace

void setHelpContext(QWidget& widget, int topic)
{
    widget.setProperty(kHelpContextProperty, topic);
}

int helpContext(const QWidget& widget)
{
    return widget.property(kHelpContextProperty).toInt();
}

QString THelpViewer::pageOf(int topic)
{
    for (const TopicPage& t : kTopics)
        if (t.topic == topic) return QString::fromLatin1(t.page);
    return {};
}

THelpViewer* THelpViewer::instance()
{
    return openViewer().data();
}

void THelpViewer::showTopic(const QString& helpFile, int topic)
{
    if (helpFile.isEmpty()) return;
    THelpViewer* viewer = instance();
    if (viewer && viewer->m_helpFile != helpFile) {
        viewer->close();
        viewer = nullptr;
    }
    if (!viewer) {
        viewer = new THelpViewer(helpFile);
        openViewer() = viewer;
    }
    viewer->go(topic);
    viewer->followModalWindow();
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

THelpViewer::THelpViewer(const QString& helpFile)
    : QWidget(nullptr, Qt::Window), m_helpFile(helpFile)
{
    setObjectName(QStringLiteral("frmHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Only the main window's closing ends the program; the help goes with it.
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    setWindowTitle(QStringLiteral("Quenlor Help"));

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpText"));
    m_browser->setOpenExternalLinks(true);
    m_contents = new QPushButton(QStringLiteral("&Contents"), this);
    m_contents->setObjectName(QStringLiteral("btnContents"));
    m_back = new QPushButton(QStringLiteral("&Back"), this);
    m_back->setObjectName(QStringLiteral("btnBack"));
    m_forward = new QPushButton(QStringLiteral("&Forward"), this);
    m_forward->setObjectName(QStringLiteral("btnForward"));
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    connect(m_contents, &QPushButton::clicked, this,
            [this] { m_browser->setSource(QUrl(m_helpFile)); });
    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QPushButton::setEnabled);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_contents);
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(buttons);
    layout->addWidget(m_browser, 1);
    resize(640, 520);
}

void THelpViewer::go(int topic)
{
    m_topic = topic;
    const QString page = pageOf(topic);
    const QUrl index(m_helpFile);
    if (page.isEmpty()) {
        // As a help viewer does: say so, and offer the contents.
        m_browser->setHtml(QStringLiteral("<h2>Topic not found</h2><p>The help has no topic %1. "
                                          "See the <a href=\"%2\">contents</a>.</p>")
                               .arg(topic)
                               .arg(index.toString()));
        return;
    }
    m_browser->setSource(index.resolved(QUrl(page)));
}

void THelpViewer::followModalWindow()
{
    // Qt lets a modal window's own transients through and blocks every other
    // window, so the help becomes a transient of whichever modal window is on
    // top, and of none when no modal window is open.
    if (!windowHandle()) create();
    QWindow* own = windowHandle();
    QWindow* modal = QGuiApplication::modalWindow();
    if (!own || modal == own || own->transientParent() == modal) return;
    own->setTransientParent(modal);
}

bool THelpViewer::event(QEvent* event)
{
    // A dialog opened while the help is showing would otherwise lock it.
    if (event->type() == QEvent::WindowBlocked) followModalWindow();
    return QWidget::event(event);
}

void THelpViewer::closeEvent(QCloseEvent* event)
{
    if (openViewer() == this) openViewer() = nullptr;
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------

void THelpKey::install(const QString& helpFile)
{
    static QPointer<THelpKey> installed;
    if (!installed) {
        installed = new THelpKey(qApp);
        qApp->installEventFilter(installed);
    }
    installed->m_helpFile = helpFile;
}

bool THelpKey::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    if (!watched->isWidgetType()) return false;
    // A window's parent is not its container: the search ends at the window
    // that holds the focus, so a dialog never borrows its owner's topic.
    for (auto* w = static_cast<QWidget*>(watched); w; w = w->parentWidget()) {
        if (const int topic = helpContext(*w); topic > 0) {
            THelpViewer::showTopic(m_helpFile, topic);
            return true;
        }
        if (w->isWindow()) break;
    }
    return false;
}

} // namespace qnlv
