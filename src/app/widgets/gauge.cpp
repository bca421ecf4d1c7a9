#include "widgets/gauge.h"

#include <algorithm>
#include <climits>

#include <QPainter>

namespace qnlv {

TGauge::TGauge(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGauge::setMaxValue(int value)
{
    if (value == m_max) return;
    m_max = value;
    m_progress = std::clamp(m_progress, m_min, std::max(m_min, m_max));
    repaintFromHere();
}

void TGauge::setProgress(int value)
{
    // A load reports every entry; most steps change nothing that shows.
    if (value >= m_progress && value < m_nextChange) {
        m_progress = value;
        return;
    }
    value = std::clamp(value, m_min, std::max(m_min, m_max));
    if (value == m_progress) return;
    m_progress = value;
    const int percent = PercentDone();
    const int fill = fillWidth();
    if (percent != m_paintedPercent || fill != m_paintedFill)
        repaintFromHere();
    else
        m_nextChange = nextChange();
}

// Remembered when asked for, not when painted: until the next paint every
// further step would ask again.
void TGauge::repaintFromHere()
{
    m_paintedPercent = PercentDone();
    m_paintedFill = fillWidth();
    m_nextChange = nextChange();
    update();
}

// The first position past the current one at which the percentage or the
// filled width grows.
int TGauge::nextChange() const
{
    const long long range = static_cast<long long>(m_max) - m_min;
    if (range <= 0) return INT_MIN;
    const long long done = static_cast<long long>(m_progress) - m_min;
    const long long pixels = std::max(1, width() - 2);
    const long long percentStep = ((done * 100 / range + 1) * range + 99) / 100;
    const long long pixelStep = ((done * pixels / range + 1) * range + pixels - 1) / pixels;
    return static_cast<int>(m_min + std::min({percentStep, pixelStep, range}));
}

void TGauge::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    repaintFromHere();
}

int TGauge::PercentDone() const
{
    if (m_max <= m_min) return 0;
    return static_cast<int>(100LL * (m_progress - m_min) / (m_max - m_min));
}

int TGauge::fillWidth() const
{
    if (m_max <= m_min) return 0;
    return static_cast<int>(static_cast<long long>(width() - 2) * (m_progress - m_min) /
                            (m_max - m_min));
}

void TGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    m_paintedPercent = PercentDone();
    m_paintedFill = fillWidth();
    m_nextChange = nextChange();
    const QRect filled(inner.left(), inner.top(), m_paintedFill, inner.height());
    const QColor navy(0, 0, 128);

    p.fillRect(inner, Qt::white);
    p.fillRect(filled, navy);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(frame);

    // The text is navy on the white part and white on the navy part.
    const QString text = QString::number(m_paintedPercent) + QLatin1Char('%');
    p.setClipRect(inner.adjusted(m_paintedFill, 0, 0, 0));
    p.setPen(navy);
    p.drawText(inner, Qt::AlignCenter, text);
    p.setClipRect(filled);
    p.setPen(Qt::white);
    p.drawText(inner, Qt::AlignCenter, text);
}

} // namespace qnlv
