/*
 * Builds a fixed-size dialog that lists the media limits by name in a drop-down and writes the
 * chosen position back into the caller's default-limit variable. The constructor lays out the
 * controls and then calls FormCreate, which fills the list and selects the stored default. Every
 * close goes through done, which calls FormClose to copy the current index back. Both the limit
 * list and the default are held by reference, so they must outlive the dialog.
 */
#include "dialogs/setupdialog.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "widgets/accessibility.h"
#include "widgets/centring.h"

namespace qnlv {

TfrmSetup::TfrmSetup(const std::vector<TLimiter>& limiters, std::int32_t& defaultLimiter,
                     QWidget* parent, const QString& settingsFile)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_limiters(limiters), m_defaultLimiter(defaultLimiter)
{
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Setup"));

    auto* caption = new QLabel(QStringLiteral("Media limits"), this);
    cbLimiters = new QComboBox(this);
    cbLimiters->setObjectName(QStringLiteral("cbLimiters"));
    cbLimiters->setEditable(false);
    cbLimiters->setFixedWidth(236);
    nameAfterCaption(cbLimiters, caption);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // Limits are written by hand into the settings; an empty drop-down
    // alone would not say so.
    cbLimiters->setPlaceholderText(QStringLiteral("No media limits"));
    lblNoLimits = new QLabel(this);
    lblNoLimits->setObjectName(QStringLiteral("lblNoLimits"));
    lblNoLimits->setTextFormat(Qt::PlainText);
    lblNoLimits->setWordWrap(true);
    lblNoLimits->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The hint names the settings file when one was given, and falls back to a generic phrase when
    // the name is empty.
    lblNoLimits->setText(
        QStringLiteral("No limits yet. To add one, close the program and add a line such as\n"
                       "Limiter0=CD-R 80 min;700;M;4800\n"
                       "to section [QNLV] of ") +
        (settingsFile.isEmpty() ? QStringLiteral("the settings file") : settingsFile) +
        QStringLiteral(" (name; capacity; K or M; seconds). See Help."));
    lblNoLimits->setVisible(limiters.empty());

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(caption, 0, 0);
    layout->addWidget(cbLimiters, 1, 0);
    layout->addWidget(btnOK, 1, 1, Qt::AlignLeft);
    // The hint spans three columns so it can wrap across the full width, while the stretch on
    // column 2 takes the spare width and keeps the drop-down and button at the left.
    layout->addWidget(lblNoLimits, 2, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(3, 1);
    // The hint may need more height than the dialog's own; never less.
    setFixedSize(350, limiters.empty() ? std::max(162, layout->totalHeightForWidth(350)) : 162);

    FormCreate();
}

void TfrmSetup::FormCreate()
{
    for (const TLimiter& limit : m_limiters)
        cbLimiters->addItem(
            QString::fromUtf8(limit.Name.data(), static_cast<qsizetype>(limit.Name.size())));
    // Only a position inside the list is selected; for example, a default of 3 with two limits
    // selects nothing, and the placeholder shows instead.
    const bool chosen = m_defaultLimiter >= 0 && m_defaultLimiter < cbLimiters->count();
    cbLimiters->setCurrentIndex(chosen ? m_defaultLimiter : -1);
}

void TfrmSetup::FormClose()
{
    // When nothing is selected this stores -1, so an out-of-range default comes back as -1.
    m_defaultLimiter = cbLimiters->currentIndex();
}

void TfrmSetup::done(int result)
{
    // The choice is written before the base class ends the dialog, so the caller sees it as soon
    // as the dialog returns.
    FormClose();
    QDialog::done(result);
}

void TfrmSetup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred after the base handling, each time the dialog is shown.
    centreOnScreen(*this);
}

} // namespace qnlv
