#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace qnlv {

// What a screen reader calls a field: its caption as the user reads it,
// without the access-key marker and the closing colon ("Cit&y:" is "City").
QString captionName(const QString& caption);

// Names field after caption and makes caption its buddy, so that the access
// key leads to the field and a screen reader finds its label either way.
void nameAfterCaption(QWidget* field, QLabel* caption);

} // namespace qnlv
