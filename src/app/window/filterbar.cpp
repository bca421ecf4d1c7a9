/*
 * Builds the bar above the list and the filter box inside it. TFilterEdit handles Escape, Down,
 * Return and Enter itself when they come with no modifier or only the keypad one, and passes every
 * other key to QLineEdit. TFilterBar lays out the box, the error label, the here line and the
 * count in one row. After that, the window drives the bar through showError, showHere and
 * showCounts, and each of these only rewrites its own labels and the box's marks.
 */
#include "window/filterbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>

#include "widgets/elidinglabel.h"

namespace qnlv {

void TFilterEdit::keyPressEvent(QKeyEvent* e)
{
    // Keypad Enter arrives with KeypadModifier, so that modifier alone counts as none. With Shift,
    // Ctrl or any other modifier, these keys fall through to QLineEdit unchanged.
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        switch (e->key()) {
        case Qt::Key_Escape:
            // Accepting the event and returning stops it here, so Escape only empties the box.
            clear();
            e->accept();
            return;
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The base handler never sees these keys, so QLineEdit's own handling of Return and
            // Enter does not happen.
            emit leaveDown();
            e->accept();
            return;
        default:
            break;
        }
    }
    QLineEdit::keyPressEvent(e);
}

TFilterBar::TFilterBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlFilter"));
    ebFilter = new TFilterEdit(this);
    ebFilter->setObjectName(QStringLiteral("ebFilter"));
    ebFilter->setPlaceholderText(QStringLiteral("Filter: words, artist:..., year:1990..1999"));
    ebFilter->setAccessibleName(QStringLiteral("Filter"));
    ebFilter->setClearButtonEnabled(true);
    lblFilterError = new TElidingLabel(this);
    lblFilterError->setObjectName(QStringLiteral("lblFilterError"));
    {
        // QWidget::palette returns a copy, so the red text colour is set on it and handed back.
        QPalette p = lblFilterError->palette();
        p.setColor(QPalette::WindowText, QColor(255, 0, 0));
        lblFilterError->setPalette(p);
    }
    // The label stays hidden until showError is given a sentence, and lblHere stays hidden until
    // showHere is given labels.
    lblFilterError->hide();
    lblHere = new QLabel(this);
    lblHere->setObjectName(QStringLiteral("lblHere"));
    lblHere->setTextFormat(Qt::PlainText);
    lblHere->hide();
    lblShown = new QLabel(this);
    lblShown->setObjectName(QStringLiteral("lblShown"));
    lblShown->setTextFormat(Qt::PlainText);
    lblShown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(6);
    // A mistake shares the row with the query, half each, however long it is:
    // the box keeps room for the typing that mends it.
    lblFilterError->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(ebFilter, 1);
    row->addWidget(lblFilterError, 1);
    row->addWidget(lblHere);
    row->addWidget(lblShown);
}

void TFilterBar::showError(const QString& sentence)
{
    // An empty sentence undoes every mark below: it hides the label, empties the tooltip, sets the
    // property to false and resets the stylesheet.
    lblFilterError->setFullText(sentence);
    lblFilterError->setVisible(!sentence.isEmpty());
    ebFilter->setToolTip(sentence);
    ebFilter->setProperty("queryError", !sentence.isEmpty());
    ebFilter->setStyleSheet(
        sentence.isEmpty() ? QString()
                           : QStringLiteral("QLineEdit { border: 2px solid rgb(255, 0, 0); }"));
}

void TFilterBar::showHere(const QStringList& labels)
{
    if (labels.isEmpty()) {
        lblHere->clear();
        lblHere->setToolTip({});
        lblHere->hide();
        return;
    }
    const QString all = labels.join(QStringLiteral(", "));
    QString named = all;
    // Worked example: with 8 labels and kHereNamed at 6, the line names the first six and ends in
    // " and 2 more", and the tooltip lists all eight. With 6 or fewer labels the tooltip is empty.
    if (labels.size() > kHereNamed)
        named = labels.mid(0, kHereNamed).join(QStringLiteral(", ")) +
                QStringLiteral(" and %1 more").arg(labels.size() - kHereNamed);
    lblHere->setText(QStringLiteral("Here: ") + named);
    lblHere->setToolTip(labels.size() > kHereNamed ? QStringLiteral("In a drive: ") + all
                                                   : QString());
    lblHere->show();
}

void TFilterBar::showCounts(int shown, int all, bool finding, bool reading)
{
    // A default QLocale gives the user's digit grouping. The casts pick QLocale's 64-bit integer
    // overload.
    const QLocale locale;
    // Reading wins over finding: with both set, the count ends in ", reading...", and with neither
    // it ends right after the total.
    lblShown->setText(QStringLiteral("Shown: %1 of %2%3")
                          .arg(locale.toString(static_cast<qlonglong>(shown)),
                               locale.toString(static_cast<qlonglong>(all)),
                               reading   ? QStringLiteral(", reading...")
                               : finding ? QStringLiteral(", finding...")
                                         : QString()));
}

} // namespace qnlv
