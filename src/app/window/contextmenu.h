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
    // Shown only for a row whose disc is mounted: "Update disc LABEL...".
    QAction* mbtnUpdateDisc;
    // "Order by": one entry per column, in the columns' order, as a click on
    // that column's header; the entry of the column the list is ordered by
    // is checked.
    QMenu* pmOrderBy;
    QList<QAction*> mbtnOrderBy;

    // The entries as they apply to the focused row and the checked ones;
    // mountedLabel: the row's disc label when that disc is mounted, else empty.
    void prepare(bool rowChecked, bool anyChecked, const QString& mountedLabel = {});
    // Checks the entry of the column the list is ordered by; -1 for none.
    void showOrder(int column);
    // The "Text encoding" submenu, at the end.
    void addEncodingMenu(QMenu* menu);
};

} // namespace qnlv
