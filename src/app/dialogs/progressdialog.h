#pragma once

#include <QDialog>

namespace qnlv {

class TGauge;

// The progress window of loading and saving: one gauge, no buttons, and no
// way for the user to close it; the work that opened it closes it.
class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);

    TGauge* Gauge;

    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace qnlv
