#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace qnlv {

// The catalogue owner's data, shown as the owner file holds them, and the
// catalogue's title, the one field the user fills in.
class TfrmOwnerData : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOwnerData(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QLineEdit* ebName;
    QLineEdit* ebAddress;
    QLineEdit* ebCity;
    QLineEdit* ebZIP;
    QLineEdit* ebCountry;
    QLineEdit* ebPhone;
    QLineEdit* ebWEB;
    QLineEdit* ebFax;
    QLineEdit* ebEmail;
    QLineEdit* ebCatalogueTitle;
    QPushButton* btnOK;

    void btnOKClick();

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace qnlv
