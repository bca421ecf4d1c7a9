#include "dialogs/progressdialog.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "widgets/centring.h"
#include "widgets/gauge.h"

namespace qnlv {

TfrmProgress::TfrmProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Loading..."));
    Gauge = new TGauge(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Gauge);
    setFixedSize(264, 27);
    // The window it reports for keeps the keyboard, before and after.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void TfrmProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreOnScreen(*this);
}

void TfrmProgress::closeEvent(QCloseEvent* event)
{
    // Only the window manager's close button gets here; the owner deletes it.
    event->ignore();
}

} // namespace qnlv
