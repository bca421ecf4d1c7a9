/*
 * Checks that the dialogs expose what a screen reader needs. Edit fields must be named by their
 * captions, and the media-limit drop-down must be named and labelled by its caption. A group of
 * radio buttons must take one Tab stop, at the checked button, with the arrow keys moving the
 * choice.
 */
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "appsupport.h"
#include "dialogs/copyfolderdialog.h"
#include "dialogs/ownerdatadialog.h"
#include "dialogs/setupdialog.h"
#include "dialogs/userdatadialog.h"

using namespace qnlv;

namespace {

// Returns a readable marker instead of using a null interface, so a widget without an
// accessibility interface fails the comparison with a message rather than crashing.
QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    return a ? a->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

} // namespace

class TestA11y : public QObject {
    Q_OBJECT

private slots:
    void dialogEditsAreNamedByTheirCaptions()
    {
        test::TTestPrompter prompter;
        TfrmUserData user;
        TfrmOwnerData owner;
        TfrmFolderSelect folder(prompter);
        // Each field is paired with the caption it must be announced by. On a mismatch, the
        // message names the window, the field and the name actually found.
        const std::pair<QWidget*, const char*> fields[] = {
            {user.ebName, "Name"},
            {user.ebAddress, "Address"},
            {user.ebCity, "City"},
            {user.ebZIP, "ZIP"},
            {user.ebCountry, "Country"},
            {user.ebPhone, "Phone"},
            {user.ebFax, "Fax"},
            {user.ebEmail, "E-mail address"},
            // Disabled, and still named: the reader says what it cannot change.
            {owner.ebName, "Name"},
            {owner.ebWEB, "WEB URL"},
            {owner.ebEmail, "E-mail address"},
            {owner.ebCatalogueTitle, "Catalogue title"},
            {folder.ebSelectedFolder, "Choose destination folder"},
        };
        for (const auto& [field, name] : fields)
            QVERIFY2(accessibleName(field) == QLatin1String(name),
                     qPrintable(field->window()->objectName() + "." + field->objectName() + ": " +
                                accessibleName(field)));
    }

    void theMediaLimitListIsLabelledByItsCaption()
    {
        std::vector<TLimiter> limits{{"CD-R 74", 681574400, 4440}, {"CD-R 80", 737280000, 4800}};
        std::int32_t chosen = 1;
        // Only a filled list is needed: the accessible name must come from the caption, not from
        // the entry shown.
        TfrmSetup setup(limits, chosen);
        // On Linux a drop-down list is named by its current entry and finds
        // its caption through the label relation; elsewhere by its name.
        QCOMPARE(setup.cbLimiters->accessibleName(), QStringLiteral("Media limits"));
        // The label relation is what lets the list find its caption, so exactly one must exist and
        // it must carry the caption's text.
        const auto labels =
            QAccessible::queryAccessibleInterface(setup.cbLimiters)->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->text(QAccessible::Name), QStringLiteral("Media limits"));
    }

    // Tab into a group of choices lands on the one in force; the others are
    // reached with the arrow keys, not with more Tabs.
    void tabIntoTheChoicesLandsOnTheCheckedOne()
    {
        test::TTestPrompter prompter;
        TfrmFolderSelect folder(prompter);
        folder.show();
        // Key clicks move focus only inside an active window, so the test waits for activation
        // before checking QApplication::focusWidget.
        QVERIFY(QTest::qWaitForWindowActive(&folder));
        // Runs once for each of two checked buttons, so landing on a fixed button of the group by
        // chance cannot pass both rounds.
        for (QRadioButton* chosen : {folder.rbaskWhatToDo, folder.rbKeepExisting}) {
            chosen->setChecked(true);
            folder.btnSelectFolder->setFocus(Qt::TabFocusReason);
            QTest::keyClick(folder.btnSelectFolder, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), chosen);
            QTest::keyClick(chosen, Qt::Key_Tab);
            // The second Tab must leave the group: to the copy check box when it is enabled,
            // otherwise to OK.
            QCOMPARE(QApplication::focusWidget(), folder.cbCopyDir->isEnabled()
                                                      ? static_cast<QWidget*>(folder.cbCopyDir)
                                                      : folder.btnOK);
        }
        // Down from the checked button must both check and focus the other button, so the arrow
        // changes the choice and does not only move focus.
        folder.rbKeepExisting->setFocus(Qt::TabFocusReason);
        QTest::keyClick(folder.rbKeepExisting, Qt::Key_Down);
        QVERIFY(folder.rbaskWhatToDo->isChecked());
        QCOMPARE(QApplication::focusWidget(), folder.rbaskWhatToDo);
    }
};

// QTEST_MAIN supplies main and creates the QApplication the widgets need. The moc include is
// required because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestA11y)
#include "test_a11y.moc"
