/*
 * Declares the contact-data dialog with public edits, so its caller can read what was typed once
 * the dialog has been accepted.
 */
#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace qnlv {

// The user's contact data for an order form.
class TfrmUserData : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUserData(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QLineEdit* ebName;
    QLineEdit* ebAddress;
    QLineEdit* ebCity;
    QLineEdit* ebZIP;
    QLineEdit* ebCountry;
    QLineEdit* ebPhone;
    QLineEdit* ebFax;
    QLineEdit* ebEmail;
    QPushButton* btnOK;

    // Connected to OK; it simply accepts.
    void btnOKClick();

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace qnlv
