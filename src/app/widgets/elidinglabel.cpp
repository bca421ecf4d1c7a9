/*
 * Keeps the full text apart from the one shown: setFullText stores it and puts it in the tooltip,
 * and elide, run again on every resize, cuts it to the contents width with an ellipsis at the end.
 */
#include "widgets/elidinglabel.h"

namespace qnlv {

TElidingLabel::TElidingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TElidingLabel::setFullText(const QString& text)
{
    m_full = text;
    setToolTip(text);
    elide();
    updateGeometry();
}

QSize TElidingLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_full) + m.left() + m.right() + 2 * margin(),
            QLabel::sizeHint().height()};
}

QSize TElidingLabel::minimumSizeHint() const
{
    // The minimum is three letters and an ellipsis wide, so a layout may squeeze the label almost
    // to nothing.
    return {fontMetrics().horizontalAdvance(QStringLiteral("Wor\u2026")),
            QLabel::minimumSizeHint().height()};
}

void TElidingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void TElidingLabel::elide()
{
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width());
    if (shown != text()) QLabel::setText(shown);
}

} // namespace qnlv
