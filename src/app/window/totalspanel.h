#pragma once

#include <cstdint>

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace qnlv {

// The panel below the list: the whole catalogue's totals beside those of the
// checked entries, and the window's buttons.
class TTotalsPanel : public QFrame {
public:
    explicit TTotalsPanel(QWidget* parent);

    QLabel* lblTotalDuration;
    QLabel* lblTotalFiles;
    QLabel* lblTotalLength;
    QLabel* lblCheckedDuration;
    QLabel* lblCheckedFiles;
    QLabel* lblCheckedLength;
    QPushButton* btnPlayChecked;
    QPushButton* btnPlay;
    QPushButton* btnSave;
    QPushButton* btnTagView;
    QPushButton* btnSetup;
    QPushButton* btnHellp;
    QPushButton* btnExit;

    // length in bytes, durations in seconds.
    void showTotals(int files, std::uint64_t duration, double length);
    // The checked totals of a catalogue read with no entry checked.
    void showNoneChecked();
    void showChecked(int files, std::uint64_t duration, double length);
    // The checked length or duration in red while it is over the medium's limit.
    void showOverLimits(bool lengthOver, bool durationOver);
    void setButtonsEnabled(bool enabled);

private:
    // A total too wide for the window widens the window, never cut.
    void fitTotals();

    QWidget* m_buttons;
};

// The text of the checked duration: hours, minutes and seconds in at least
// two digits each, the hours not wrapping at 24.
QString checkedDurationText(std::uint64_t seconds, const QString& timeSeparator);
// The whole catalogue's duration: hours without leading zero, then ":MM:SS".
QString totalDurationText(std::uint64_t seconds);

} // namespace qnlv
