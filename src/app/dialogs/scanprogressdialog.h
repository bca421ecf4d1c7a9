#pragma once

#include <cstdint>

#include <QDialog>

class QLabel;
class QPushButton;

namespace qnlv {

class TGauge;
class TPathLabel;

// A disc's scan under way: how many files were found and read, how many
// bytes at what speed, the file being read, and the time it has taken.
// Cancel stops the scan, which then changes nothing.
class TfrmScanProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmScanProgress(QWidget* parent = nullptr);

    QLabel* lblFound;
    QLabel* lblRead;
    QLabel* lblBytes;
    TPathLabel* lblFile;
    QLabel* lblElapsed;
    TGauge* Gauge;
    QPushButton* btnCancel;

    bool cancelled() const { return m_cancelled; }
    void showProgress(std::size_t found, std::size_t read, std::uint64_t bytes, const QString& file,
                      std::int64_t elapsedMs);

    // Escape cancels, as the button does; the window goes when the scan has stopped.
    void reject() override;

signals:
    // At once, so that the reading stops at its next file.
    void cancelRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_cancelled = false;
};

} // namespace qnlv
