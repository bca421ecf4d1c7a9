#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

class QPushButton;
class QTextBrowser;

namespace qnlv {

// The help that comes with the program: a small manual bundled as a
// resource, shown in a window of its own at a numbered topic.
inline constexpr char kHelpFile[] = "qrc:/help/index.html";

inline constexpr int kTopicMainWindow = 1;
inline constexpr int kTopicCopyDestination = 14;
inline constexpr int kTopicExport = 15;

// A window or control that carries a topic; F1 inside it shows that topic.
void setHelpContext(QWidget& widget, int topic);
int helpContext(const QWidget& widget);

// The help window. There is one at a time; asking for a topic raises it.
// A modal dialog never blocks it: it follows the modal window on top, so the
// help for a dialog can be read, scrolled and closed while the dialog waits.
// It never keeps the program running once the main window has closed.
class THelpViewer : public QWidget {
    Q_OBJECT
public:
    // Shows topic of helpFile; with no help file nothing is shown.
    static void showTopic(const QString& helpFile, int topic);
    // The open help window, or null.
    static THelpViewer* instance();

    int topic() const { return m_topic; }
    QTextBrowser* browser() const { return m_browser; }

    // The page of a topic within the help; empty for a topic it lacks.
    static QString pageOf(int topic);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit THelpViewer(const QString& helpFile);
    void go(int topic);
    void followModalWindow();

    QString m_helpFile;
    int m_topic = 0;
    QTextBrowser* m_browser;
    QPushButton* m_contents;
    QPushButton* m_back;
    QPushButton* m_forward;
};

// F1 anywhere in the program: from the control with the focus up to its
// window, the first one with a topic opens the help there; without one the
// key does nothing. Installed once on the application.
class THelpKey : public QObject {
    Q_OBJECT
public:
    static void install(const QString& helpFile);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    QString m_helpFile;
};

} // namespace qnlv
