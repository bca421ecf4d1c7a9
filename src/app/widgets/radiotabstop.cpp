/*
 * After any button of the group toggles, the checked one, or the first with none checked, gets
 * strong focus and the rest click focus only.
 */
#include "widgets/radiotabstop.h"

#include <memory>
#include <vector>

#include <QRadioButton>

namespace qnlv {

void makeOneTabStop(std::initializer_list<QRadioButton*> buttons)
{
    // Each connection holds its own copy of follow; the shared list lives as long as any of them.
    auto group = std::make_shared<std::vector<QRadioButton*>>(buttons);
    const auto follow = [group] {
        bool anyChecked = false;
        for (QRadioButton* b : *group) anyChecked = anyChecked || b->isChecked();
        // With none checked, the first one takes the stop.
        for (QRadioButton* b : *group) {
            const bool stop = anyChecked ? b->isChecked() : b == group->front();
            b->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
        }
    };
    for (QRadioButton* b : *group) QObject::connect(b, &QRadioButton::toggled, b, follow);
    follow();
}

} // namespace qnlv
