/*
 * Gives labels that show values an accessible form of their own: a factory, installed on first
 * use, answers for every label carrying the property, reporting its accessible name as the caption
 * and its shown text as value and description. valueLabel builds such a label, captionLabel the
 * plain caption beside it.
 */
#include "widgets/valuelabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace qnlv {
namespace {

constexpr char kCaptioned[] = "qnlvValueCaption";

class TValueLabelAccessible : public QAccessibleWidget {
public:
    explicit TValueLabelAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const auto* label = static_cast<const QLabel*>(widget());
        switch (t) {
        case QAccessible::Name:
            return label->accessibleName();
        case QAccessible::Value:
        case QAccessible::Description:
            return label->text();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface* valueLabelInterface(const QString&, QObject* object)
{
    auto* label = qobject_cast<QLabel*>(object);
    // Labels without the mark get null, which leaves them to Qt's own accessible interface.
    if (label && label->property(kCaptioned).toBool()) return new TValueLabelAccessible(label);
    return nullptr;
}

} // namespace

void setValueCaption(QLabel* label, const QString& caption)
{
    // The function-local static runs the installation once, however many labels are captioned.
    static const bool installed = [] {
        QAccessible::installFactory(valueLabelInterface);
        return true;
    }();
    (void)installed;
    label->setProperty(kCaptioned, true);
    label->setAccessibleName(caption);
}

namespace {

QString withoutColon(const char* caption)
{
    QString name = QString::fromLatin1(caption);
    // "Length:" becomes "Length"; a caption without a colon is kept as it is.
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    return name;
}

} // namespace

QLabel* valueLabel(QWidget* parent, const char* name, const char* caption, bool bold)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Before any text: the label's accessible form is made once.
    setValueCaption(label, withoutColon(caption));
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

QLabel* captionLabel(QWidget* parent, const char* text)
{
    return new QLabel(QString::fromLatin1(text), parent);
}

} // namespace qnlv
