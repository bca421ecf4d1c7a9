#pragma once

#include <initializer_list>

class QRadioButton;

namespace qnlv {

// Makes a group of radio buttons one stop for Tab, the checked one, as on
// any desktop: Tab into the group lands on the choice in force, and the
// arrow keys move between the choices.
void makeOneTabStop(std::initializer_list<QRadioButton*> buttons);

} // namespace qnlv
