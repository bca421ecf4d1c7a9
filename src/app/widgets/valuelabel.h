#pragma once

class QLabel;
class QString;

namespace qnlv {

// A label that shows a value beside a caption of its own. A screen reader
// hears the caption as the label's name and the shown text as its value,
// where it would otherwise hear a bare "0:02:12".
void setValueCaption(QLabel* label, const QString& caption);

} // namespace qnlv
