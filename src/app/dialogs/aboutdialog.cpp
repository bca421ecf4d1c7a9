/*
 * Builds the About box: a painted picture strip on the left, and on the right the version and
 * build lines, the web address as a link and the credits, all on a yellow background. The address
 * and credits come from build-time macros, with defaults here. A left click on the picture or the
 * background accepts the dialog, and one on the address opens it in the desktop's browser. The
 * background click arrives through mousePressEvent, the other two through an event filter. The
 * version texts are set whenever the dialog is shown or activated, and it centres itself on the
 * screen once shown.
 */
#include "dialogs/aboutdialog.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "widgets/centring.h"

#ifndef QNLV_WEB_ADDRESS
// A build may define its own address; this one is used otherwise.
#define QNLV_WEB_ADDRESS "https://quenlor.example.org/"
#endif
#ifndef QNLV_CREDITS
#define QNLV_CREDITS "By the Quenlor developers"
#endif

namespace qnlv {
namespace {

// Wider than the 36-pixel picture, so the centred picture has a margin of 5 pixels on each side.
constexpr int kStripWidth = 46;

// The picture of the left strip: a disc and the program's name on a band
// of deep blue.
QPixmap stripPicture()
{
    // The pixmap starts uninitialised; the gradient fill below covers every pixel.
    QPixmap picture(36, 200);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, 200);
    band.setColorAt(0, QColor(0, 0, 128));
    band.setColorAt(1, QColor(30, 60, 200));
    p.fillRect(picture.rect(), band);

    p.setPen(QPen(QColor(200, 200, 220), 1));
    p.setBrush(QColor(225, 225, 235));
    // The disc is centred at (18,22), the picture's horizontal middle, with radius 14. The 3-pixel
    // dark circle at the same centre is its hole.
    p.drawEllipse(QPointF(18, 22), 14, 14);
    p.setBrush(QColor(0, 0, 128));
    p.drawEllipse(QPointF(18, 22), 3, 3);

    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(20);
    p.setFont(font);
    p.setPen(Qt::yellow);
    // With the origin moved to (18,190) and turned by -90 degrees, text runs upwards from near the
    // bottom. The rectangle from y -14 to 14 centres it on the strip's middle line.
    p.translate(18, 190);
    p.rotate(-90);
    p.drawText(QRect(0, -14, 140, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quenlor"));
    return picture;
}

} // namespace

QString TfrmAbout::webAddress()
{
    return QStringLiteral(QNLV_WEB_ADDRESS);
}

QString TfrmAbout::credits()
{
    return QStringLiteral(QNLV_CREDITS);
}

// Without minimise and maximise hints, the frame has only the title, the system menu and the close
// button.
TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    // autoFillBackground is what makes the palette's Window colour get painted over the whole
    // dialog.
    setAutoFillBackground(true);
    QPalette yellow = palette();
    yellow.setColor(QPalette::Window, Qt::yellow);
    yellow.setColor(QPalette::WindowText, Qt::black);
    setPalette(yellow);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(stripPicture());
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setFixedWidth(kStripWidth);
    // The filter takes left presses on the picture before the label handles them, so the picture
    // closes the dialog as the background does.
    Image1->installEventFilter(this);

    lblVersion = new QLabel(QStringLiteral("Version"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    QFont bold = lblVersion->font();
    bold.setBold(true);
    lblVersion->setFont(bold);
    lblBuild = new QLabel(QStringLiteral("Build"), this);
    lblBuild->setObjectName(QStringLiteral("lblBuild"));
    for (QLabel* l : {lblVersion, lblBuild}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFixedWidth(120);
    }

    Label4 = new QLabel(webAddress(), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    // Plain text shows configured texts as written, even when they hold markup characters.
    Label4->setTextFormat(Qt::PlainText);
    QPalette blue = Label4->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label4->setPalette(blue);
    QFont link = Label4->font();
    link.setUnderline(true);
    Label4->setFont(link);
    Label4->setCursor(Qt::PointingHandCursor);
    Label4->installEventFilter(this);

    Label2 = new QLabel(credits(), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    QFont small = Label2->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    Label2->setFont(small);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 10, 10, 8);
    right->addWidget(lblVersion, 0, Qt::AlignRight);
    right->addWidget(lblBuild, 0, Qt::AlignRight);
    right->addStretch(1);
    right->addWidget(Label4, 0, Qt::AlignHCenter);
    right->addStretch(1);
    right->addWidget(Label2, 0, Qt::AlignHCenter);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(Image1);
    layout->addLayout(right, 1);

    // The design size, grown wherever the layout needs more, so no label is squeezed below its
    // minimum.
    setFixedSize(QSize(kDesignWidth, kDesignHeight).expandedTo(layout->minimumSize()));
}

bool TfrmAbout::event(QEvent* e)
{
    // Show as well as activation sets the texts, so they are already in place at the first
    // showing.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) FormActivate();
    return QDialog::event(e);
}

void TfrmAbout::FormActivate()
{
    lblVersion->setText(QStringLiteral("Version 1.6"));
    lblBuild->setText(QStringLiteral("Build 6332"));
}

void TfrmAbout::FormClick()
{
    accept();
}

void TfrmAbout::Label4Click()
{
    QDesktopServices::openUrl(QUrl(webAddress()));
}

void TfrmAbout::mousePressEvent(QMouseEvent* e)
{
    // Only a left click closes the dialog; other buttons go on to QDialog.
    if (e->button() == Qt::LeftButton) {
        FormClick();
        return;
    }
    QDialog::mousePressEvent(e);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // Returning true consumes the press, so no one else handles it after the dialog has acted
        // on it.
        if (watched == Image1) {
            FormClick();
            return true;
        }
        if (watched == Label4) {
            Label4Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred after the base class has shown it, when the dialog has its final size.
    centreOnScreen(*this);
}

} // namespace qnlv
