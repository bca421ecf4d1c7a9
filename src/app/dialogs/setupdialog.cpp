#include "dialogs/setupdialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "widgets/accessibility.h"
#include "widgets/centring.h"

namespace qnlv {

TfrmSetup::TfrmSetup(const std::vector<TLimiter>& limiters, std::int32_t& defaultLimiter,
                     QWidget* parent)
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

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(caption, 0, 0);
    layout->addWidget(cbLimiters, 1, 0);
    layout->addWidget(btnOK, 1, 1, Qt::AlignLeft);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(2, 1);
    setFixedSize(350, 162);

    FormCreate();
}

void TfrmSetup::FormCreate()
{
    for (const TLimiter& limit : m_limiters)
        cbLimiters->addItem(
            QString::fromUtf8(limit.Name.data(), static_cast<qsizetype>(limit.Name.size())));
    const bool chosen = m_defaultLimiter >= 0 && m_defaultLimiter < cbLimiters->count();
    cbLimiters->setCurrentIndex(chosen ? m_defaultLimiter : -1);
}

void TfrmSetup::FormClose()
{
    m_defaultLimiter = cbLimiters->currentIndex();
}

void TfrmSetup::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TfrmSetup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreOnScreen(*this);
}

} // namespace qnlv
