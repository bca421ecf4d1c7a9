/*
 * Shows the copy's progress and draws long paths shortened in the middle. The copy calls
 * ShowProgress for each file, which sets both paths, the count in the title and the gauge, then
 * paints at once. The Cancel button only sets Cancelled, which the copy has to read itself. Escape
 * and the window's own close request are both ignored, so ending the window is left to the copy.
 */
#include "dialogs/copyprogressdialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/centring.h"
#include "widgets/gauge.h"

namespace qnlv {

// Paints itself instead of letting QLabel paint, so the text drawn can differ from text().
void TPathLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect area = contentsRect();
    p.setPen(palette().color(QPalette::WindowText));
    // The elision is recomputed on each paint from the current contents width, so widening the
    // label shows more of the path.
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
}

TfrmCopyProgress::TfrmCopyProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmCopyProgress"));
    setWindowTitle(QStringLiteral("Copying..."));

    auto pathLabel = [this](const char* name) {
        auto* label = new TPathLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        // An Ignored horizontal policy keeps a long path from widening the dialog; the paint
        // elides it instead.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        return label;
    };
    lblSource = pathLabel("lblSource");
    lblDestination = pathLabel("lblDestination");

    Gauge = new TGauge(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmCopyProgress::btnCancelClick);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Source:"), this), 0, 0);
    grid->addWidget(lblSource, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Destination:"), this), 1, 0);
    grid->addWidget(lblDestination, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Gauge);
    layout->addLayout(buttons);
    // At least 420 by 130 pixels, larger only when the layout needs more.
    setFixedSize(QSize(420, 130).expandedTo(layout->minimumSize()));
    FormCreate();
}

void TfrmCopyProgress::FormCreate()
{
    // A new dialog starts not cancelled.
    Cancelled = false;
}

void TfrmCopyProgress::btnCancelClick()
{
    // Nothing stops here; the flag stays set until FormCreate clears it.
    Cancelled = true;
}

void TfrmCopyProgress::ShowProgress(const QString& source, const QString& destination, int total,
                                    int done)
{
    lblSource->setText(source);
    lblDestination->setText(destination);
    // With done 3 and total 10 the title reads "Copied 3 of 10".
    setWindowTitle(QStringLiteral("Copied %1 of %2").arg(done).arg(total));
    Gauge->setMaxValue(total);
    Gauge->setProgress(done);
    // repaint paints immediately instead of waiting for the event loop to process an update.
    repaint();
}

void TfrmCopyProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreOnScreen(*this);
}

void TfrmCopyProgress::closeEvent(QCloseEvent* event)
{
    // The window belongs to the copy; the copy closes it when it ends.
    event->ignore();
}

} // namespace qnlv
