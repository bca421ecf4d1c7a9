/*
 * Draws a framed progress bar: white, filled in navy from the left, with the percentage centred.
 * setProgress keeps values inside min to max and repaints only when the percentage or the fill
 * width changes, so many small steps cost no extra paints.
 */
#include "gauge.h"

#include <algorithm>

#include <QPainter>

namespace qnlv {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGauge::setMaxValue(int value) {
    if (value == m_max) return;
    m_max = value;
    // Using max(min, max) keeps clamp's range valid when max is below min.
    m_progress = std::clamp(m_progress, m_min, std::max(m_min, m_max));
    m_paintedPercent = PercentDone();
    m_paintedFill = fillWidth();
    update();
}

void TGauge::setProgress(int value) {
    value = std::clamp(value, m_min, std::max(m_min, m_max));
    if (value == m_progress) return;
    m_progress = value;
    const int percent = PercentDone();
    const int fill = fillWidth();
    if (percent == m_paintedPercent && fill == m_paintedFill) return;
    // Remembered when asked for, not when painted: until the next paint
    // every further step would ask again.
    m_paintedPercent = percent;
    m_paintedFill = fill;
    update();
}

int TGauge::PercentDone() const {
    if (m_max <= m_min) return 0;
    // The 64-bit product avoids overflow; with min 0, max 300 and progress 150, this returns 50.
    return static_cast<int>(100LL * (m_progress - m_min) / (m_max - m_min));
}

int TGauge::fillWidth() const {
    if (m_max <= m_min) return 0;
    // The fill covers the area inside the one-pixel frame, so a widget 202 wide at half progress
    // fills 100 pixels.
    return static_cast<int>(static_cast<long long>(width() - 2) * (m_progress - m_min) /
                            (m_max - m_min));
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    m_paintedPercent = PercentDone();
    m_paintedFill = fillWidth();
    const QRect filled(inner.left(), inner.top(), m_paintedFill, inner.height());
    const QColor navy(0, 0, 128);

    p.fillRect(inner, Qt::white);
    p.fillRect(filled, navy);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(frame);

    // The text is navy on the white part and white on the navy part.
    const QString text = QString::number(m_paintedPercent) + QLatin1Char('%');
    // The first pass is clipped to the unfilled part to the right of the fill.
    p.setClipRect(inner.adjusted(m_paintedFill, 0, 0, 0));
    p.setPen(navy);
    p.drawText(inner, Qt::AlignCenter, text);
    p.setClipRect(filled);
    p.setPen(Qt::white);
    p.drawText(inner, Qt::AlignCenter, text);
}

} // namespace qnlv
