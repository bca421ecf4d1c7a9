/*
 * Checks the user-data and owner-data dialogs and cutToCapacity: titles, captions and their
 * buddies, hints, Tab order, which edits are enabled, where focus lands on show, and that Return
 * accepts. tabChain and captionOf read these relations back from the widgets, and cutToCapacity is
 * held to whole characters, not UTF-16 code units.
 */
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "dialogs/contactform.h"
#include "dialogs/ownerdatadialog.h"
#include "dialogs/userdatadialog.h"

using namespace qnlv;

namespace {

// The widgets Tab visits from first, as long as the chain gives.
QStringList tabChain(QWidget* first, int count)
{
    // Records first, then moves along nextInFocusChain past widgets without the Tab focus bit. The
    // skip stops at first when the chain wraps around, and a null widget ends the walk, so fewer
    // than count names can come back.
    QStringList names;
    QWidget* w = first;
    for (int i = 0; i < count && w; ++i) {
        names << w->objectName();
        w = w->nextInFocusChain();
        while (w && w != first && !(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
    }
    return names;
}

// The caption whose access key leads to edit.
QString captionOf(QWidget& dialog, QLineEdit* edit)
{
    // The caption comes back with its ampersand; an edit with no label pointing to it gives an
    // empty string.
    for (QLabel* l : dialog.findChildren<QLabel*>())
        if (l->buddy() == edit) return l->text();
    return {};
}

} // namespace

class TestDataForms : public QObject {
    Q_OBJECT

private slots:
    void textsAreCutToTheFieldsCapacity()
    {
        QCOMPARE(cutToCapacity(QString(40, QLatin1Char('N')), 30), QString(30, QLatin1Char('N')));
        QCOMPARE(cutToCapacity(QStringLiteral("Zürich"), 30), QStringLiteral("Zürich"));
        QCOMPARE(cutToCapacity(QStringLiteral("Zürich"), 2), QStringLiteral("Zü"));
        // Two code units, one character.
        const QString clef = QStringLiteral("a\U0001D11Eb");
        // The surrogate pair counts as one of the two characters, so the cut keeps three code
        // units: a and both halves of the pair.
        QCOMPARE(cutToCapacity(clef, 2), clef.left(3));
        QCOMPARE(cutToCapacity(QString(), 10), QString());
    }

    void userDialog()
    {
        TfrmUserData d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Enter your data"));
        QCOMPARE(d.GroupBox1->title(), QStringLiteral(" Order form user data "));
        QVERIFY(d.btnOK->isDefault());
        QCOMPARE(d.btnOK->text(), QStringLiteral("&OK"));
        // Nine steps from ebName give the eight edits and then btnOK.
        QCOMPARE(tabChain(d.ebName, 9),
                 (QStringList{"ebName", "ebAddress", "ebCity", "ebZIP", "ebCountry", "ebPhone",
                              "ebFax", "ebEmail", "btnOK"}));
        QCOMPARE(captionOf(d, d.ebCity), QStringLiteral("Cit&y:"));
        QCOMPARE(captionOf(d, d.ebEmail), QStringLiteral("E-&mail address:"));
        QCOMPARE(hintOf(*d.ebPhone),
                 QStringLiteral("Enter your phone number in international format ie "
                                "+999-99-999-9999"));
        // Edits take any length; the save cuts to the fields' capacities.
        d.ebName->setText(QString(40, QLatin1Char('N')));
        QCOMPARE(d.ebName->text().size(), 40);

        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.focusWidget(), d.ebName);
        // With btnOK the default button, Return typed into an edit is expected to accept the
        // dialog.
        QTest::keyClick(d.ebName, Qt::Key_Return);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    void ownerDialog()
    {
        TfrmOwnerData d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Enter your data"));
        QCOMPARE(d.GroupBox1->title(), QStringLiteral("Catalogue owner data"));
        // Every contact edit of the owner form is disabled; only the catalogue title takes input.
        for (QLineEdit* e : {d.ebName, d.ebAddress, d.ebCity, d.ebZIP, d.ebCountry, d.ebPhone,
                             d.ebWEB, d.ebFax, d.ebEmail})
            QVERIFY2(!e->isEnabled(), qPrintable(e->objectName()));
        QVERIFY(d.ebName->isReadOnly());
        QVERIFY(d.ebCatalogueTitle->isEnabled());
        QCOMPARE(captionOf(d, d.ebWEB), QStringLiteral("&WEB URL"));
        QCOMPARE(hintOf(*d.ebWEB), QStringLiteral("Enter your WEB URL"));

        // The group's order as the disabled edits would be visited.
        QStringList order;
        // Disabled edits drop out of Tab, so this walks nextInFocusChain directly and keeps only
        // the line edits inside GroupBox1; here ebFax comes before ebWEB.
        for (QWidget* w = d.ebName; w && order.size() < 9; w = w->nextInFocusChain())
            if (qobject_cast<QLineEdit*>(w) && w->parentWidget() == d.GroupBox1)
                order << w->objectName();
        QCOMPARE(order, (QStringList{"ebName", "ebAddress", "ebCity", "ebZIP", "ebCountry",
                                     "ebPhone", "ebFax", "ebWEB", "ebEmail"}));

        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.focusWidget(), d.ebCatalogueTitle);
        // Only ebCatalogueTitle and btnOK take Tab here, the disabled edits being passed over.
        QCOMPARE(tabChain(d.ebCatalogueTitle, 2), (QStringList{"ebCatalogueTitle", "btnOK"}));
    }
};

QTEST_MAIN(TestDataForms)
#include "test_dataforms.moc"
