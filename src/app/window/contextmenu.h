#pragma once

#include <QMenu>

class QAction;

namespace qnlv {

// The list's context menu. Its entries' keys work in the list as well,
// where they win over the window's default and cancel buttons.
class TViewMenu : public QMenu {
public:
    TViewMenu(QWidget* list, QWidget* parent);

    QAction* mbtnDetails;
    QAction* mbtnPlay;
    QAction* mbtnPlayChecked;
    QAction* mbtnCheck;
    QAction* mbtnCopy;
    QAction* mbtnExport;
    QAction* mbtnCheckAll;
    QAction* mbtnUncheckAll;
    QAction* mbtnInvertChecks;
    QAction* mbtnNewCatalogue;
    QAction* mbtnAddDisc;

    // The entries as they apply to the focused row and the checked ones.
    void prepare(bool rowChecked, bool anyChecked);
};

} // namespace qnlv
