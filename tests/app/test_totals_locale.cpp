/*
 * Opens a catalogue window while the C library runs under a German locale whose decimal separator
 * is a comma, and checks which numbers follow that locale. The totals labels must keep a decimal
 * point, while the list's size cells use the user's separator from FormatSettings. initTestCase
 * switches both settings and skips the test when the German locale is missing. cleanupTestCase
 * restores the C locale and the default format settings.
 */
#include <clocale>
#include <memory>

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include "appsupport.h"
#include "platform/localeformat.h"
#include "window/cataloguewindow.h"
#include "window/listmodel.h"

using namespace qnlv;
using namespace qnlv::test;

namespace {

constexpr std::int32_t kMiB = 1048576;
constexpr const char* kCommaLocale = "de_DE.UTF-8";

} // namespace

// The toolkit hands the user's locale to the C library at start, so a window
// under a locale with a decimal comma is what every German desktop runs.
class TestTotalsLocale : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void totalsKeepAPointWhileColumnsFollowTheUser();
};

void TestTotalsLocale::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    if (!std::setlocale(LC_ALL, kCommaLocale))
        QSKIP("the locale de_DE.UTF-8 is not installed; scripts/bootstrap generates it");
    QCOMPARE(std::localeconv()->decimal_point, ",");
    // FormatSettings is taken from the German QLocale, which is what makes the list's size cells
    // write 0,5.
    FormatSettings() = platform::formatSettingsFor(QLocale(QLocale::German, QLocale::Germany));
}

void TestTotalsLocale::cleanupTestCase()
{
    std::setlocale(LC_ALL, "C");
    FormatSettings() = TFormatSettings{};
}

void TestTotalsLocale::totalsKeepAPointWhileColumnsFollowTheUser()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Points the XDG config and data folders into the temporary directory, so the window reads and
    // writes no real user settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    const QString program = root.filePath(QStringLiteral("quenlor")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(program));
    const QString path = root.filePath(QStringLiteral("cat.m3d"));
    // Three entries of 3 MiB, 0.5 MiB and 1500 MiB.
    writeCatalogue(path, hkCatalogue,
                   records({{3 * kMiB, 3725}, {kMiB / 2, 61}, {1500 * kMiB, 1}}));

    TViewerStart s;
    s.arguments = QStringList{QStringLiteral("qnlv"), path};
    s.programFolder = program;
    s.configFolder = root.filePath(QStringLiteral("config/quenlor")) + QLatin1Char('/');
    s.registerFileType = [] {};
    s.prompter = std::make_shared<TTestPrompter>();
    Tcatfrm w(std::move(s));
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitFor([&w] { return w.firstActivationDone(); }, 5000));
    QCOMPARE(w.listModel()->rowCount(), 3);

    // The total is 3 + 0.5 + 1500 = 1503.5 MiB, written with a point despite the comma locale;
    // nothing is checked yet.
    QCOMPARE(w.lblTotalLength->text(), QStringLiteral("1503.5"));
    QCOMPARE(w.lblCheckedLength->text(), QStringLiteral("0.0"));
    // The list's sizes are macro values, written with the user's separator.
    QCOMPARE(w.listModel()->cellText(1, TAudioListModel::colLength), QStringLiteral("0,5 MB"));

    TListView* view = w.ListView1;
    // Clicks ten pixels in from the left of the first cell of rows 0 and 1, checking both rows.
    for (int row : {0, 1}) {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(r.left() + 10, r.center().y()));
    }
    QCOMPARE(w.lblCheckedFiles->text(), QStringLiteral("2"));
    // 3 + 0.5 = 3.5 MiB are checked, shown padded with leading spaces.
    QCOMPARE(w.lblCheckedLength->text(), QStringLiteral("  3.5"));
}

QTEST_MAIN(TestTotalsLocale)
#include "test_totals_locale.moc"
