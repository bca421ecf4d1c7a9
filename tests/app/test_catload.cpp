// A catalogue read in the background: its first screen of rows shows while
// the rest is read, the window answers meanwhile, and the totals, the counts
// and the messages are those of the whole catalogue once it is there. The
// reading is held at an entry of the test's choosing, so nothing depends on
// how fast the machine is.
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "appsupport.h"
#include "util/inifile.h"

using namespace qnlv;
using namespace qnlv::test;

// Each test builds a window over a catalogue written into its own temporary folder and passes a
// TReadGate's pacer, so the reading stops at entry kHoldAfter until the test calls release().
class TestCatLoad : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstRowsShowWhileTheRestIsRead();
    void openOrExitDuringALoadEndsIt_data();
    void openOrExitDuringALoadEndsIt();
    void aDamagedCatalogueSaysSoAfterItsLastRows();

private:
    // 2000 entries of a minute each; every third comes checked, every sixth
    // of them with a mark of 2.
    QString bigCatalogue(const QString& name);
    // Path of the settings file that the exit case reads back after closing, inside the temporary
    // root.
    QString settingsFile() const;

    // Made anew by init() and dropped by cleanup(), so no test sees another's files.
    std::unique_ptr<QTemporaryDir> m_root;
    // Records every message the window shows; each test checks that it is empty or holds exactly
    // the expected one.
    std::shared_ptr<TTestPrompter> m_prompter;
    std::unique_ptr<Tcatfrm> m_window;
};

// Entry count of bigCatalogue(), and the base of the totals checked below: 2000 entries of a
// minute make 33:20:00.
constexpr int kEntries = 2000;
// The reading holds here, so the first-screen checks see between 256 and 1000 rows and never all
// 2000.
constexpr int kHoldAfter = 1000;

void TestCatLoad::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_prompter = std::make_shared<TTestPrompter>();
}

void TestCatLoad::cleanup()
{
    // The window is reset before the folder, so it goes while the catalogue and settings it points
    // at still exist.
    m_window.reset();
    m_root.reset();
}

QString TestCatLoad::bigCatalogue(const QString& name)
{
    std::vector<TEntry> entries;
    // Marks by index: 0 gives 2, 3 gives 1, and 1 and 2 give 0. That makes 667 of the 2000 checked
    // (0, 3, ..., 1998), 334 of them with a mark of 2.
    for (int i = 0; i < kEntries; ++i)
        entries.push_back({1000 + i, 60,
                           static_cast<std::uint16_t>(i % 3 != 0   ? 0
                                                      : i % 6 == 0 ? 2
                                                                   : 1)});
    const QString path = m_root->filePath(name);
    TContactData owner;
    owner.Title = "Many songs";
    writeCatalogue(path, hkCatalogue, records(entries), owner);
    return path;
}

QString TestCatLoad::settingsFile() const
{
    return m_root->filePath(QStringLiteral("quenlor/lyrathen.ini"));
}

void TestCatLoad::firstRowsShowWhileTheRestIsRead()
{
    TReadGate gate(kHoldAfter);
    m_window =
        openWindow(*m_root, bigCatalogue(QStringLiteral("big.m3d")), m_prompter, {}, gate.pacer());
    Tcatfrm& w = *m_window;

    QVERIFY(w.isLoading());
    // The wait is on the gate, not on a time, so a slow machine only takes longer and never
    // changes what is seen.
    QVERIFY(QTest::qWaitFor([&] { return gate.reached(); }, 10000));
    // Lets the rows read up to the hold reach the model and the labels before they are counted.
    QCoreApplication::processEvents();
    const int rows = w.listModel()->rowCount();
    QVERIFY2(rows >= 256 && rows <= kHoldAfter, qPrintable(QString::number(rows)));
    QVERIFY(w.ListView1->indexAt(QPoint(2, 2)).isValid());
    QCOMPARE(w.lblTitle->text(), QStringLiteral("Many songs"));
    // While the reading goes on, the total file count follows the rows shown, not the catalogue's
    // size.
    QCOMPARE(w.lblTotalFiles->text(), QString::number(rows));
    QVERIFY2(w.lblShown->text().contains(QStringLiteral("reading")),
             qPrintable(w.lblShown->text()));
    // Rows can be looked at and checked; what needs the whole catalogue waits.
    QVERIFY(w.ListView1->isEnabled());
    QVERIFY(w.btnPlayChecked->isEnabled());
    QVERIFY(w.btnExit->isEnabled());
    // Save, the filter and Export stay off until the whole catalogue is there.
    QVERIFY(!w.btnSave->isEnabled());
    QVERIFY(!w.ebFilter->isEnabled());
    QVERIFY(!w.mbtnExport->isEnabled());
    w.ListView1->selectionModel()->setCurrentIndex(w.listModel()->index(1, 0),
                                                   QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    // Row 1 is stored unchecked because 1 is no multiple of 3, so this check is the one that makes
    // the count 668 below.
    w.mbtnCheckClick();
    QVERIFY(w.listModel()->isChecked(1));
    w.ListView1ColumnClick(TAudioListModel::colTime);
    // A column click during the reading is passed over: no order is set.
    QCOMPARE(w.sortColumn(), -1);
    QVERIFY(m_prompter->messages.isEmpty());

    gate.release();
    // waitForLoad returns false if the reading never ends, so the test fails here instead of on a
    // later count.
    QVERIFY(waitForLoad(w));
    QCOMPARE(w.listModel()->rowCount(), kEntries);
    QCOMPARE(w.lblFilesCount->text(), QString::number(kEntries));
    QCOMPARE(w.lblTotalFiles->text(), QString::number(kEntries));
    // 2000 entries of 60 seconds are 120000 seconds, which is 33 hours and 20 minutes.
    QCOMPARE(w.lblTotalDuration->text(), QStringLiteral("33:20:00"));
    // 2000 * 1000 + 0 + 1 + ... + 1999 bytes.
    QCOMPARE(w.lblTotalLength->text(), QStringLiteral("  3.8"));
    // The 667 stored checks and the one made during the reading.
    QCOMPARE(w.lblCheckedFiles->text(), QStringLiteral("668"));
    QVERIFY(w.listModel()->isChecked(1));
    // Stored marks of 2 come out as 1 once they are read.
    for (const TMPEGAudio* entry : w.AudioList.items()) QVERIFY(entry->Record.Selection <= 1);
    QCOMPARE(w.lblShown->text(),
             QStringLiteral("Shown: %1 of %1").arg(QLocale().toString(kEntries)));
    QVERIFY(w.btnSave->isEnabled());
    QVERIFY(w.ebFilter->isEnabled());
    QVERIFY(w.mbtnExport->isEnabled());
    QVERIFY(m_prompter->messages.isEmpty());
    // Now ordering works on the whole catalogue.
    w.ListView1ColumnClick(TAudioListModel::colLength);
    // Ordering runs apart from the window, so the test waits for isSorting() to drop before it
    // reads the first row.
    QVERIFY(QTest::qWaitFor([&] { return !w.isSorting(); }, 10000));
    QCOMPARE(w.sortColumn(), int(TAudioListModel::colLength));
    // Ascending by length, entry 0 with 1000 + 0 bytes comes first.
    QCOMPARE(w.listModel()->item(0)->Record.FileLength.get(), 1000);
}

void TestCatLoad::openOrExitDuringALoadEndsIt_data()
{
    QTest::addColumn<bool>("byOpen");
    QTest::newRow("open") << true;
    QTest::newRow("exit") << false;
}

void TestCatLoad::openOrExitDuringALoadEndsIt()
{
    QFETCH(bool, byOpen);
    // Held at the same point, so both the open and the exit find the reading still going.
    TReadGate gate(kHoldAfter);
    const QString big = bigCatalogue(QStringLiteral("big.m3d"));
    m_window = openWindow(*m_root, big, m_prompter, {}, gate.pacer());
    Tcatfrm& w = *m_window;
    QVERIFY(w.isLoading());

    if (byOpen) {
        const QString small = m_root->filePath(QStringLiteral("small.m3d"));
        TContactData owner;
        owner.Title = "Few songs";
        // Three entries with only the third checked, so the labels below read 3 files and 1
        // checked.
        writeCatalogue(small, hkCatalogue, records({{100, 1}, {200, 2}, {300, 3, 1}}), owner);
        // A cancelled dialog leaves the reading going.
        w.btnOpenClick();
        QVERIFY(w.isLoading());
        m_prompter->onDialog = [&](QDialog& d) {
            auto* open = qobject_cast<QFileDialog*>(&d);
            if (!open) return int(QDialog::Rejected);
            open->selectFile(small);
            return int(QDialog::Accepted);
        };
        w.btnOpenClick();
        // Opening another file ends the held reading at once, without the gate being released.
        QVERIFY(!w.isLoading());
        QCOMPARE(w.CurrentFileName, small);
        QCOMPARE(w.listModel()->rowCount(), 3);
        QCOMPARE(w.AudioList.Count(), 3);
        QCOMPARE(w.lblTitle->text(), QStringLiteral("Few songs"));
        QCOMPARE(w.lblTotalFiles->text(), QStringLiteral("3"));
        QCOMPARE(w.lblCheckedFiles->text(), QStringLiteral("1"));
        QVERIFY(w.btnSave->isEnabled());
        QVERIFY(w.ebFilter->isEnabled());
        QCOMPARE(w.lblShown->text(), QStringLiteral("Shown: 3 of 3"));
    } else {
        // Closing during the reading must still succeed and still write the settings.
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        QVERIFY(!w.isLoading());
        const TBINIFile ini(QFile::encodeName(settingsFile()).toStdString());
        // The folder of the catalogue that was being read is stored, although it was never read
        // whole.
        QCOMPARE(QString::fromStdString(ini.ReadString("QNLV", "LastDirectory", "")),
                 m_root->path() + QLatin1Char('/'));
    }
    QVERIFY(m_prompter->messages.isEmpty());
}

void TestCatLoad::aDamagedCatalogueSaysSoAfterItsLastRows()
{
    const QString path = bigCatalogue(QStringLiteral("damaged.m3d"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        // Seven bytes past the 2000 whole entries give a size that no whole number of entries
        // fills.
        f.write("partial");
    }
    TReadGate gate(kHoldAfter);
    m_window = openWindow(*m_root, path, m_prompter, {}, gate.pacer());
    Tcatfrm& w = *m_window;
    QVERIFY(w.isLoading());
    // The damage lies past the hold, so nothing is said while the first rows show.
    QVERIFY(m_prompter->messages.isEmpty());
    gate.release();
    QVERIFY(waitForLoad(w));
    QCOMPARE(w.listModel()->rowCount(), kEntries);
    // Exactly one warning, and only after all 2000 entries are listed.
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("File ") + path +
                 QStringLiteral(" is damaged!\r\nIts size does not match whole entries; the "
                                "2000 entries before the damage are listed, the rest could not "
                                "be read."));
    QCOMPARE(w.lblTotalFiles->text(), QString::number(kEntries));
}

QTEST_MAIN(TestCatLoad)
#include "test_catload.moc"
