#include "widgets/accessibility.h"

#include <QLabel>
#include <QWidget>

namespace qnlv {

QString captionName(const QString& caption)
{
    QString name;
    name.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "&&" shows one ampersand; a single one only marks the access key.
        if (caption.at(i) == QLatin1Char('&') && ++i == caption.size()) break;
        name += caption.at(i);
    }
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    return name.trimmed();
}

void nameAfterCaption(QWidget* field, QLabel* caption)
{
    caption->setBuddy(field);
    field->setAccessibleName(captionName(caption->text()));
}

} // namespace qnlv
