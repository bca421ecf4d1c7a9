/*
 * Helpers for the program's forms: one puts a caption above an edit in a grid, one shortens text
 * by characters instead of UTF-16 units, and one reads a control's hint.
 */
#include "dialogs/contactform.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "widgets/accessibility.h"

namespace qnlv {

QLineEdit* addLabelledEdit(QGridLayout& grid, QWidget* parent, const char* name,
                           const char* caption, const char* hint, int row, int column, int span)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setStatusTip(QString::fromLatin1(hint));
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    nameAfterCaption(edit, label);
    // Each logical row takes two grid rows, so row 1 puts the caption in grid row 2 and the edit
    // in grid row 3.
    grid.addWidget(label, 2 * row, column, 1, span);
    grid.addWidget(edit, 2 * row + 1, column, 1, span);
    return edit;
}

QString cutToCapacity(const QString& text, int capacity)
{
    qsizetype end = 0;
    for (int n = 0; n < capacity && end < text.size(); ++n)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    return text.left(end);
}

QString hintOf(const QWidget& widget)
{
    return widget.statusTip();
}

} // namespace qnlv
