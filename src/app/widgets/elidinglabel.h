#pragma once

#include <QLabel>

namespace qnlv {

// A one-line label that never asks for more room than a few letters: a
// text wider than it is given ends in an ellipsis, and the whole text is in
// its tooltip.
class TElidingLabel : public QLabel {
public:
    explicit TElidingLabel(QWidget* parent);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_full;
};

} // namespace qnlv
