/*
 * Checks that TMessageBoxPrompter turns a set of TMsgDlgButtons into a QMessageBox with the
 * expected buttons, default button and text, and maps Escape to the expected answer. A zero-delay
 * timer fires once the box's modal loop is running; it records what the box shows and presses
 * Escape. message() then returns, and the recorded values are compared with the data row.
 */
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "dialogs/prompter.h"

using namespace qnlv;

// Registers TMsgDlgButtons with the meta-type system, so it can be a data column and be read back
// by QFETCH.
Q_DECLARE_METATYPE(qnlv::TMsgDlgButtons)

class TestPrompt : public QObject {
    Q_OBJECT

private slots:
    void defaultAndEscapeButtons_data();
    void defaultAndEscapeButtons();
};

void TestPrompt::defaultAndEscapeButtons_data()
{
    QTest::addColumn<TMsgDlgButtons>("buttons");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("defaultButton");
    QTest::addColumn<int>("escapeAnswer");
    // Buttons appear in a fixed order however the flags are combined. Escape answers Cancel or No
    // when either is offered, and OK when OK is the only button.
    QTest::newRow("OK") << TMsgDlgButtons(mbOK) << QStringList{"OK"} << "OK" << int(mbOK);
    QTest::newRow("OK Cancel") << (mbCancel | mbOK) << QStringList{"OK", "Cancel"} << "OK"
                               << int(mbCancel);
    QTest::newRow("Yes No") << (mbNo | mbYes) << QStringList{"&Yes", "&No"} << "&Yes" << int(mbNo);
    QTest::newRow("Yes No Cancel All")
        << (mbAll | mbCancel | mbNo | mbYes) << QStringList{"&Yes", "&No", "Cancel", "&All"}
        << "&Yes" << int(mbCancel);
    QTest::newRow("Retry Cancel") << (mbCancel | mbRetry) << QStringList{"Cancel", "&Retry"}
                                  << "&Retry" << int(mbCancel);
}

void TestPrompt::defaultAndEscapeButtons()
{
    QFETCH(TMsgDlgButtons, buttons);
    QFETCH(QStringList, shown);
    QFETCH(QString, defaultButton);
    QFETCH(int, escapeAnswer);

    QStringList seen;
    QString seenDefault;
    QString seenText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        for (QAbstractButton* b : box->buttons()) seen << b->text();
        seenDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
        seenText = box->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    TMessageBoxPrompter prompter;
    const TMsgDlgBtn answer =
        prompter.message(nullptr, QStringLiteral("one\r\ntwo"), TMsgDlgType::mtWarning, buttons);
    QCOMPARE(seen, shown);
    QCOMPARE(seenDefault, defaultButton);
    // The CRLF in the message shows as a single line feed.
    QCOMPARE(seenText, QStringLiteral("one\ntwo"));
    QCOMPARE(int(answer), escapeAnswer);
}

QTEST_MAIN(TestPrompt)
#include "test_prompt.moc"
