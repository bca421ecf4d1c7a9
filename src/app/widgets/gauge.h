#pragma once

#include <climits>

#include <QWidget>

namespace qnlv {

// A horizontal bar gauge filled in navy that shows its position as a
// percentage of its range. Setting the position repaints only when the
// picture changes, so a load can report every entry at no cost.
class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    int MinValue() const { return m_min; }
    int MaxValue() const { return m_max; }
    int Progress() const { return m_progress; }
    void setMaxValue(int value);
    void setProgress(int value);
    // Whole percent of the range reached, 0 to 100.
    int PercentDone() const;

    QSize sizeHint() const override { return {200, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

    void resizeEvent(QResizeEvent* event) override;

private:
    int fillWidth() const;
    int nextChange() const;
    void repaintFromHere();

    int m_min = 0;
    int m_max = 100;
    int m_progress = 0;
    int m_paintedPercent = -1;
    int m_paintedFill = -1;
    int m_nextChange = INT_MIN;
};

} // namespace qnlv
