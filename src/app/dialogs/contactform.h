#pragma once

#include <QString>

class QGridLayout;
class QLineEdit;
class QWidget;

namespace qnlv {

// A caption above a one-line edit in a grid of six equal columns; the
// caption's access key moves the focus to the edit.
QLineEdit* addLabelledEdit(QGridLayout& grid, QWidget* parent, const char* name,
                           const char* caption, const char* hint, int row, int column, int span);

// text cut to its first capacity characters, as a header field of that
// capacity keeps it; a character outside the Basic Multilingual Plane counts
// once and is never split.
QString cutToCapacity(const QString& text, int capacity);

// The hint a control carries. Like the program's other hints it is never
// displayed; it is kept for the control.
QString hintOf(const QWidget& widget);

} // namespace qnlv
