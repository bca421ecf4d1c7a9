/*
 * Shows a running disc scan. showProgress sets the file counts, the data read and its rate, the
 * current file, the elapsed time, and a gauge of files read out of files found. The dialog never
 * closes itself. Cancel, Escape and the close button all go through reject, which disables Cancel
 * and emits cancelRequested only once. The scan closes the window when it has stopped.
 */
#include "dialogs/scanprogressdialog.h"

#include <algorithm>

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/copyprogressdialog.h"
#include "widgets/centring.h"
#include "widgets/gauge.h"
#include "window/totalspanel.h"

namespace qnlv {

TfrmScanProgress::TfrmScanProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmScanProgress"));
    setWindowTitle(QStringLiteral("Reading the disc..."));
    // Each value label is plain text, so file names are never read as markup.
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    lblFound = label("lblFound");
    lblRead = label("lblRead");
    lblBytes = label("lblBytes");
    lblElapsed = label("lblElapsed");
    lblFile = new TPathLabel(this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setTextFormat(Qt::PlainText);
    // The Ignored horizontal policy stops a long path from widening the dialog; the label takes
    // only the width its column gives.
    lblFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Gauge = new TGauge(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmScanProgress::reject);

    auto* grid = new QGridLayout;
    const std::pair<const char*, QWidget*> rows[] = {{"Files found:", lblFound},
                                                     {"Files read:", lblRead},
                                                     {"Read:", lblBytes},
                                                     {"File:", lblFile},
                                                     {"Elapsed:", lblElapsed}};
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(new QLabel(QString::fromLatin1(rows[row].first), this), row, 0);
        grid->addWidget(rows[row].second, row, 1);
    }
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Gauge);
    layout->addLayout(buttons);
    setMinimumWidth(460);
    // Zeros are shown before the first report instead of empty labels.
    showProgress(0, 0, 0, QString(), 0);
}

void TfrmScanProgress::showProgress(std::size_t found, std::size_t read, std::uint64_t bytes,
                                    const QString& file, std::int64_t elapsedMs)
{
    const QLocale locale;
    lblFound->setText(locale.toString(static_cast<qulonglong>(found)));
    lblRead->setText(locale.toString(static_cast<qulonglong>(read)));
    // Data is shown in binary megabytes: 3145728 bytes is 3.0 MB.
    const double megabytes = static_cast<double>(bytes) / 1048576.0;
    // The elapsed time is at least one millisecond, so the rate never divides by zero. At 0 ms, 1
    // MB reads as 1000.0 MB/s.
    const double seconds = std::max<double>(static_cast<double>(elapsedMs) / 1000.0, 0.001);
    lblBytes->setText(
        QStringLiteral("%1 MB, %2 MB/s")
            .arg(locale.toString(megabytes, 'f', 1), locale.toString(megabytes / seconds, 'f', 1)));
    lblFile->setText(file);
    // Elapsed time is passed in whole seconds; the fraction is dropped.
    lblElapsed->setText(totalDurationText(static_cast<std::uint64_t>(elapsedMs / 1000)));
    // The counts are capped at INT32_MAX because the gauge takes int values.
    Gauge->setMaxValue(static_cast<int>(std::min<std::size_t>(found, INT32_MAX)));
    Gauge->setProgress(static_cast<int>(std::min<std::size_t>(read, INT32_MAX)));
}

void TfrmScanProgress::reject()
{
    // Repeated clicks or close attempts after the first do nothing, so cancelRequested is emitted
    // once.
    if (m_cancelled) return;
    m_cancelled = true;
    btnCancel->setEnabled(false);
    emit cancelRequested();
}

void TfrmScanProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreOnScreen(*this);
}

void TfrmScanProgress::closeEvent(QCloseEvent* event)
{
    // The scan closes its window when it has stopped; closing asks it to stop.
    reject();
    event->ignore();
}

} // namespace qnlv
