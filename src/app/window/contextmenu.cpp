/*
 * Builds the list's context menu and gives its entries keys that work inside the list. The
 * constructor creates each action with the window as owner and adds it both to the menu and to the
 * list widget. It also groups the six "Order by" entries so that at most one is checked. After
 * that, showOrder and prepare only change those actions. showOrder mirrors the column the list is
 * sorted by, and prepare sets captions, enabling and visibility for the row the menu opens on.
 * addEncodingMenu appends after everything the constructor added.
 */
#include "window/contextmenu.h"

#include <iterator>

#include <QAction>
#include <QActionGroup>

namespace qnlv {
namespace {

// Name and caption are read as Latin-1 bytes. The name becomes the action's objectName.
QAction* menuEntry(QObject* parent, const char* name, const char* caption,
                   QList<QKeySequence> shortcuts)
{
    auto* a = new QAction(QString::fromLatin1(caption), parent);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcuts(shortcuts);
    // The entries' keys belong to the list: there they win over the window's
    // default and cancel buttons, and elsewhere Enter and Space do their usual.
    a->setShortcutContext(Qt::WidgetShortcut);
    return a;
}

} // namespace

TViewMenu::TViewMenu(QWidget* list, QWidget* parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("pmView"));
    // The actions belong to the window, as the list's keys do.
    mbtnDetails =
        menuEntry(parent, "mbtnDetails", "&Details", {QKeySequence(Qt::CTRL | Qt::Key_D)});
    mbtnPlay = menuEntry(parent, "mbtnPlay", "Play",
                         {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    mbtnPlayChecked = menuEntry(
        parent, "mbtnPlayChecked", "Play checked",
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    mbtnCheck = menuEntry(parent, "mbtnCheck", "Check", {QKeySequence(Qt::Key_Space)});
    mbtnCopy = menuEntry(parent, "mbtnCopy", "Copy", {QKeySequence(Qt::CTRL | Qt::Key_C)});
    mbtnExport =
        menuEntry(parent, "mbtnExport", "&Export...", {QKeySequence(Qt::CTRL | Qt::Key_E)});
    mbtnCheckAll =
        menuEntry(parent, "mbtnCheckAll", "Check &all", {QKeySequence(Qt::CTRL | Qt::Key_A)});
    mbtnUncheckAll = menuEntry(parent, "mbtnUncheckAll", "&Uncheck all",
                               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)});
    mbtnInvertChecks = menuEntry(parent, "mbtnInvertChecks", "&Invert checks",
                                 {QKeySequence(Qt::CTRL | Qt::Key_I)});
    // Each action is also added to the list, because a WidgetShortcut fires only through a focused
    // widget that holds the action. On the menu alone the keys would never fire.
    for (QAction* a : {mbtnDetails, mbtnPlay, mbtnPlayChecked, mbtnCheck, mbtnCopy, mbtnExport}) {
        addAction(a);
        list->addAction(a);
    }
    addSeparator();
    for (QAction* a : {mbtnCheckAll, mbtnUncheckAll, mbtnInvertChecks}) {
        addAction(a);
        list->addAction(a);
    }
    mbtnNewCatalogue = menuEntry(parent, "mbtnNewCatalogue", "&New catalogue...",
                                 {QKeySequence(Qt::CTRL | Qt::Key_N)});
    mbtnAddDisc = menuEntry(parent, "mbtnAddDisc", "Add dis&c...",
                            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)});
    // Unlike the others, this action is built without menuEntry. It has no shortcut, is not added
    // to the list, and stays hidden until prepare is given a mounted label.
    mbtnUpdateDisc = new QAction(QStringLiteral("Update disc..."), parent);
    mbtnUpdateDisc->setObjectName(QStringLiteral("mbtnUpdateDisc"));
    mbtnUpdateDisc->setVisible(false);
    addSeparator();
    for (QAction* a : {mbtnNewCatalogue, mbtnAddDisc}) {
        addAction(a);
        list->addAction(a);
    }
    addAction(mbtnUpdateDisc);

    // Ordering without a mouse: the header's clicks, one key each.
    addSeparator();
    pmOrderBy = addMenu(QStringLiteral("&Order by"));
    pmOrderBy->setObjectName(QStringLiteral("pmOrderBy"));
    // The row index becomes the action's data, and showOrder compares it with the list model's
    // column number, so the rows must stay in column order. digits is indexed by the same c, so
    // the first row gets Ctrl+1 and the sixth gets Ctrl+6.
    const char* const columns[][2] = {
        {"mbtnOrderByArtist", "&ARTIST"},      {"mbtnOrderByTitle", "&TITLE"},
        {"mbtnOrderByTime", "T&IME"},          {"mbtnOrderByLength", "&LENGTH"},
        {"mbtnOrderByFileName", "&FILE NAME"}, {"mbtnOrderByVolume", "&VOLUME"}};
    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6};
    // One order at a time, or none for the file's own.
    auto* orders = new QActionGroup(parent);
    // ExclusiveOptional lets the checked entry be unchecked again, leaving none checked for the
    // file's own order.
    orders->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (std::size_t c = 0; c < std::size(columns); ++c) {
        QAction* a =
            menuEntry(parent, columns[c][0], columns[c][1], {QKeySequence(Qt::CTRL | digits[c])});
        a->setCheckable(true);
        a->setData(static_cast<int>(c));
        orders->addAction(a);
        pmOrderBy->addAction(a);
        list->addAction(a);
        mbtnOrderBy.append(a);
    }
    setDefaultAction(mbtnDetails);
}

void TViewMenu::showOrder(int column)
{
    // For example, showOrder(2) checks T&IME, whose data is 2, and unchecks the rest. Passing -1
    // matches no entry, so every entry ends up unchecked.
    for (QAction* a : mbtnOrderBy) a->setChecked(a->data().toInt() == column);
}

void TViewMenu::addEncodingMenu(QMenu* menu)
{
    addSeparator();
    addMenu(menu);
}

void TViewMenu::prepare(bool rowChecked, bool anyChecked, const QString& mountedLabel)
{
    mbtnCheck->setText(rowChecked ? QStringLiteral("Un&check") : QStringLiteral("&Check"));
    mbtnPlayChecked->setEnabled(anyChecked);
    // A label holding "&" would otherwise mark an access key.
    QString shown = mountedLabel;
    // For example, the label "A&B" becomes "&Update disc A&&B...", which displays as "Update disc
    // A&B...".
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    mbtnUpdateDisc->setText(QStringLiteral("&Update disc ") + shown + QStringLiteral("..."));
    mbtnUpdateDisc->setVisible(!mountedLabel.isEmpty());
    // The data keeps the raw, unescaped label for whoever handles the action, since the text holds
    // the doubled form.
    mbtnUpdateDisc->setData(mountedLabel);
}

} // namespace qnlv
