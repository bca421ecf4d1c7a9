#pragma once

#include <QDialog>
#include <QLabel>

class QPushButton;

namespace qnlv {

class TGauge;

// A label for a path that may be longer than the label is wide: it keeps
// the whole path as its text and draws it shortened in the middle, so that
// both the start and the file name stay in sight.
class TPathLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The copy's progress: which file goes where, how many are done, and a
// Cancel button that the copy reads before each file.
class TfrmCopyProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCopyProgress(QWidget* parent = nullptr);

    TPathLabel* lblSource;
    TPathLabel* lblDestination;
    TGauge* Gauge;
    QPushButton* btnCancel;
    bool Cancelled = false;

    void FormCreate();
    void btnCancelClick();
    void ShowProgress(const QString& source, const QString& destination, int total, int done);

    // Escape is not the Cancel button's; the window closes with the copy.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace qnlv
