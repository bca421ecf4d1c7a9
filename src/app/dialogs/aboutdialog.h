#pragma once

#include <QDialog>

class QLabel;

namespace qnlv {

// The About box: version, build, the product's web page and the credits.
// A click on the picture or the background closes it.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 248;
    static constexpr int kDesignHeight = 209;

    explicit TfrmAbout(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* lblVersion;
    QLabel* lblBuild;
    QLabel* Label4;
    QLabel* Label2;

    void FormActivate();
    void FormClick();
    void Label4Click();

    // What the build was configured with.
    static QString webAddress();
    static QString credits();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace qnlv
