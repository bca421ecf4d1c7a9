#pragma once

#include <cstdint>
#include <vector>

#include <QDialog>

#include "util/limiter.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qnlv {

// Chooses the media limit the checked totals are measured against.
class TfrmSetup : public QDialog {
    Q_OBJECT
public:
    // defaultLimiter is read when the dialog is made and written when it closes.
    // settingsFile: where limits are added, named when there are none.
    TfrmSetup(const std::vector<TLimiter>& limiters, std::int32_t& defaultLimiter,
              QWidget* parent = nullptr, const QString& settingsFile = {});

    QComboBox* cbLimiters;
    QPushButton* btnOK;
    // Shown only while there is no limit to choose: how to add one.
    QLabel* lblNoLimits;

    void FormCreate();
    void FormClose();

    // Every way out, "&OK" or the close box, passes through here.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const std::vector<TLimiter>& m_limiters;
    std::int32_t& m_defaultLimiter;
};

} // namespace qnlv
