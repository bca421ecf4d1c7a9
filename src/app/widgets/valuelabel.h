#pragma once

class QLabel;
class QString;
class QWidget;

namespace qnlv {

// A label that shows a value beside a caption of its own. A screen reader
// hears the caption as the label's name and the shown text as its value,
// where it would otherwise hear a bare "0:02:12".
void setValueCaption(QLabel* label, const QString& caption);

// A value label named name, the caption beside it being caption: what a
// screen reader says the value is, as the caption says on screen. Its texts
// come from files and are shown plainly, cut rather than widening the window.
QLabel* valueLabel(QWidget* parent, const char* name, const char* caption, bool bold = false);
// The caption beside a value.
QLabel* captionLabel(QWidget* parent, const char* text);

} // namespace qnlv
