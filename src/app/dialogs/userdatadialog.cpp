/*
 * Builds a fixed-size form that collects a person's or organisation's postal and contact details
 * in eight single-line edits inside a group box. An OK button accepts the dialog. Each edit is
 * placed by addLabelledEdit on a six-column grid, and the trailing numbers read as row, first
 * column and span: row 2 holds City 0,2, ZIP 2,1 and Country 3,3. The dialog neither checks nor
 * stores the text; the caller reads the public edits after it closes.
 */
#include "dialogs/userdatadialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "dialogs/contactform.h"
#include "widgets/centring.h"

namespace qnlv {

TfrmUserData::TfrmUserData(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmUserData"));
    setWindowTitle(QStringLiteral("Enter your data"));

    GroupBox1 = new QGroupBox(QStringLiteral(" Order form user data "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(GroupBox1);
    grid->setVerticalSpacing(2);
    // The group box is passed as a plain widget pointer to each addLabelledEdit call.
    QWidget* g = GroupBox1;
    ebName = addLabelledEdit(*grid, g, "ebName", "&Name:", "Enter organization or personal name.",
                             0, 0, 6);
    ebAddress = addLabelledEdit(*grid, g, "ebAddress",
                                "&Address:", "Enter your full postal address.", 1, 0, 6);
    ebCity = addLabelledEdit(*grid, g, "ebCity", "Cit&y:", "Enter your city name", 2, 0, 2);
    ebZIP = addLabelledEdit(*grid, g, "ebZIP", "&ZIP:", "Enter postal ZIP code", 2, 2, 1);
    ebCountry =
        addLabelledEdit(*grid, g, "ebCountry", "Coun&try:", "Enter your country name", 2, 3, 3);
    ebPhone = addLabelledEdit(
        *grid, g, "ebPhone",
        "&Phone:", "Enter your phone number in international format ie +999-99-999-9999", 3, 0, 3);
    ebFax = addLabelledEdit(
        *grid, g, "ebFax",
        "Fa&x:", "Enter your fax number in international format ie +999-99-999-9999", 3, 3, 3);
    ebEmail = addLabelledEdit(*grid, g, "ebEmail",
                              "E-&mail address:", "Enter your contact email address.", 4, 0, 6);
    // Equal stretch on all six columns makes each span a matching share of the width, so Phone and
    // Fax each take half of row 3.
    for (int c = 0; c < 6; ++c) grid->setColumnStretch(c, 1);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmUserData::btnOKClick);

    QWidget* order[] = {ebName,  ebAddress, ebCity,  ebZIP, ebCountry,
                        ebPhone, ebFax,     ebEmail, btnOK};
    // Each consecutive pair is chained, so Tab moves row by row from Name to OK.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    // The dialog takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    GroupBox1->setMinimumWidth(360);
    // Name has the focus when the dialog opens.
    ebName->setFocus();
}

void TfrmUserData::btnOKClick()
{
    // Accepts without checking any field, so empty edits are accepted too.
    accept();
}

void TfrmUserData::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreOnScreen(*this);
}

} // namespace qnlv
