/*
 * Builds the owner data dialog. Nine owner fields sit in a six-column grid inside a group box, all
 * disabled, so their contents show but cannot be edited. One editable catalogue title sits below
 * them. The fields start empty here and are reached through the public members; OK only accepts.
 */
#include "dialogs/ownerdatadialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "dialogs/contactform.h"
#include "widgets/accessibility.h"
#include "widgets/centring.h"

namespace qnlv {

TfrmOwnerData::TfrmOwnerData(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmOwnerData"));
    setWindowTitle(QStringLiteral("Enter your data"));

    GroupBox1 = new QGroupBox(QStringLiteral("Catalogue owner data"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(GroupBox1);
    grid->setVerticalSpacing(2);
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
    ebWEB = addLabelledEdit(*grid, g, "ebWEB", "&WEB URL", "Enter your WEB URL", 3, 3, 3);
    ebFax = addLabelledEdit(
        *grid, g, "ebFax",
        "Fa&x:", "Enter your fax number in international format ie +999-99-999-9999", 4, 0, 3);
    ebEmail = addLabelledEdit(*grid, g, "ebEmail",
                              "E-&mail address:", "Enter your contact email address.", 4, 3, 3);
    // Equal stretch on all six columns keeps each field's span proportional when the box widens.
    for (int c = 0; c < 6; ++c) grid->setColumnStretch(c, 1);

    // The owner's data come from the owner file and are changed only there.
    ebName->setReadOnly(true);
    // Disabled fields take neither focus nor edits, which leaves the title as the only input.
    // ebName is read-only as well, which matters only if it is enabled again.
    QLineEdit* owner[] = {ebName,  ebAddress, ebCity, ebZIP,  ebCountry,
                          ebPhone, ebFax,     ebWEB,  ebEmail};
    for (QLineEdit* e : owner) e->setEnabled(false);
    // The tab order follows reading order: across each row, then down.
    for (std::size_t i = 1; i < std::size(owner); ++i) setTabOrder(owner[i - 1], owner[i]);

    auto* titleLabel = new QLabel(QStringLiteral("Catalogue title:"), this);
    ebCatalogueTitle = new QLineEdit(this);
    ebCatalogueTitle->setObjectName(QStringLiteral("ebCatalogueTitle"));
    nameAfterCaption(ebCatalogueTitle, titleLabel);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmOwnerData::btnOKClick);
    // Tab moves from the last owner field to the title and then to OK.
    setTabOrder(ebEmail, ebCatalogueTitle);
    setTabOrder(ebCatalogueTitle, btnOK);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(titleLabel);
    layout->addWidget(ebCatalogueTitle);
    layout->addLayout(buttons);
    // A fixed size constraint makes the dialog take its layout's size and keeps the user from
    // resizing it. The group box's 360-pixel minimum sets the least width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    GroupBox1->setMinimumWidth(360);
    // Focus starts on the title, the one field meant to be filled in.
    ebCatalogueTitle->setFocus();
}

void TfrmOwnerData::btnOKClick()
{
    // OK only accepts; reading the title is left to whatever ran the dialog.
    accept();
}

void TfrmOwnerData::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centring runs after the base class has shown the window.
    centreOnScreen(*this);
}

} // namespace qnlv
