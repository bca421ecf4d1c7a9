/*
 * Tests TAudioListModel, a Qt item model over a TMPEGAudioList that keeps one check mark per entry
 * and shows either every entry or a chosen subset of them. The list is filled first, and the model
 * learns of it only through setRows, appendRows, showEntries or arrange. So each test fills the
 * list, hands the model its marks, and then reads back rows, checks and signals. Every model
 * except the one in cellsFlagsAndHeaders is watched by QAbstractItemModelTester, which fails the
 * test on any inconsistent signal or index.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "appsupport.h"
#include "window/listmodel.h"

using namespace qnlv;
using namespace qnlv::test;

class TestListModel : public QObject {
    Q_OBJECT

private slots:
    void bulkChangesAreOneResetAndPassTheTester();
    void checkChangesSignalOnlyWhenReal();
    void rowsReadInBatchesAreInsertedAtTheEnd();
    void cellsFlagsAndHeaders();
    void filteredAndArrangedRowsKeepChecksWithTheirEntries();
};

namespace {

// Adds n entries, handing entryRecord 1000·(i+1) and i for entry i, so each entry can be told
// apart by its position.
void fill(TMPEGAudioList& list, int n)
{
    for (int i = 0; i < n; ++i)
        list.Add(entryRecord(i, {1000 * (i + 1), static_cast<std::uint16_t>(i)}));
}

} // namespace

void TestListModel::bulkChangesAreOneResetAndPassTheTester()
{
    TMPEGAudioList list;
    TAudioListModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);

    fill(list, 1000);
    QCOMPARE(model.rowCount(), 0); // the list fills up unseen
    std::vector<std::uint8_t> checked(1000);
    checked[3] = checked[999] = 1;
    // Marks go by entry position: entries 3 and 999 are checked and the rest are not. setRows
    // announces all 1000 rows as one model reset rather than as insertions.
    model.setRows(checked);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(model.rowCount(), 1000);
    QCOMPARE(model.checkedCount(), 2);
    QCOMPARE(model.item(999), list.items()[999]);
    // A row outside 0..rowCount()-1, on either side, gives nullptr instead of an entry.
    QCOMPARE(model.item(1000), nullptr);
    QCOMPARE(model.item(-1), nullptr);

    // Clearing the shown rows resets once; the list itself keeps its entries until Clear below.
    model.clearRows();
    QCOMPARE(resets.count(), 2);
    QCOMPARE(model.rowCount(), 0);
    model.clearRows(); // nothing shown: nothing to say
    QCOMPARE(resets.count(), 2);
    list.Clear();
    QCOMPARE(model.item(0), nullptr);

    // More marks than entries never show rows without an entry.
    fill(list, 2);
    // Five marks for two entries: rows stop at two, and only the two marks that have an entry are
    // counted.
    model.setRows(std::vector<std::uint8_t>(5, 1));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.checkedCount(), 2);
}

// A reading hands its rows over in batches: each is one insertion at the
// end, with its checks, and never more rows than the list has entries.
void TestListModel::rowsReadInBatchesAreInsertedAtTheEnd()
{
    TMPEGAudioList list;
    TAudioListModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    fill(list, 300);
    // Batches go on the end in order: rows 0..2 come first, with only row 0 checked.
    model.appendRows({1, 0, 0});
    model.appendRows(std::vector<std::uint8_t>(200, 0));
    // The rest of the list, with more marks than it has entries.
    model.appendRows(std::vector<std::uint8_t>(120, 1));
    QCOMPARE(inserts.count(), 3);
    // The second batch's rowsInserted carries first 3 and last 202, which is 200 rows after the 3
    // already shown.
    QCOMPARE(inserts[1].at(1).toInt(), 3);
    QCOMPARE(inserts[1].at(2).toInt(), 202);
    QCOMPARE(model.rowCount(), 300);
    // The third batch has 120 marks, but only 300 − 203 = 97 entries remain, so 97 checked rows go
    // in and 23 marks are dropped; with row 0 that makes 98.
    QCOMPARE(model.checkedCount(), 1 + 97);
    QVERIFY(model.isChecked(0) && !model.isChecked(1) && model.isChecked(299));
    QCOMPARE(model.item(299), list.items()[299]);
    model.appendRows({1}); // no entry for it
    QCOMPARE(inserts.count(), 3);
}

void TestListModel::checkChangesSignalOnlyWhenReal()
{
    TMPEGAudioList list;
    fill(list, 3);
    TAudioListModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // All three rows start unchecked; the spies are made afterwards so the reset from setRows is
    // not counted.
    model.setRows(std::vector<std::uint8_t>(3));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy checks(&model, &TAudioListModel::checkChanged);

    QVERIFY(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(checks.count(), 1);
    QCOMPARE(checks.at(0).at(0).toInt(), 1);
    // dataChanged names only the check-state role, so a view need not fetch the row's text again.
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{Qt::CheckStateRole});
    QCOMPARE(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));

    model.setChecked(1, true);
    // Row 1 is already checked for both calls, so neither emits anything, yet setData still
    // reports success.
    QVERIFY(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(checks.count(), 1);

    // Only column 0 takes a check state and no other role is writable; setChecked on a row past
    // the end is ignored without a signal.
    QVERIFY(!model.setData(model.index(1, 2), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!model.setData(model.index(1, 0), QStringLiteral("text"), Qt::EditRole));
    model.setChecked(7, true);
    QCOMPARE(changed.count(), 1);

    model.setChecked(1, false);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(model.checkedCount(), 0);
    // The row's box is the view's; the entry's mark is the window's business.
    QCOMPARE(list.Items(1).Record.Selection.get(), 0);
}

void TestListModel::cellsFlagsAndHeaders()
{
    TMPEGAudioList list;
    list.DefaultArtist.assign("Unknown Artist");
    auto r = entryRecord(0, {3 * 1048576 + 52429, 3725});
    r.Artist.assign("Caf\xE9 Trio");
    r.FileName.assign("E:\\Jazz\\  Night.mp3");
    list.Add(r);
    r.Artist.assign("");
    list.Add(r);
    TAudioListModel model(list);
    model.setRows(std::vector<std::uint8_t>(2));

    // Columns run artist, title, time, size, file name, volume. The size, 3·1048576+52429 bytes,
    // is just over 3.05 MiB and shows with one decimal as 3.1 MB. The file name keeps only what
    // follows the last backslash, without its leading spaces.
    const QStringList row0{"Caf\u00e9 Trio", "Title 0", "2:05", "3.1 MB", "Night.mp3", "CD1"};
    for (int c = 0; c < TAudioListModel::kColumnCount; ++c)
        QCOMPARE(model.data(model.index(0, c)).toString(), row0[c]);
    // The second entry's artist is empty, so the list's DefaultArtist is shown instead.
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("Unknown Artist"));

    // Only the first column is user-checkable and no cell is editable, which matches setData's
    // refusals in the previous test.
    QVERIFY(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    QVERIFY(!model.flags(model.index(0, 1)).testFlag(Qt::ItemIsUserCheckable));
    QVERIFY(!model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    QVERIFY(!model.data(model.index(0, 1), Qt::CheckStateRole).isValid());
    // The time and size headers align right; the mask drops any vertical alignment bits before the
    // comparison.
    for (int c : {2, 3})
        QCOMPARE(model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                     Qt::AlignHorizontal_Mask,
                 Qt::AlignRight);
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
}

void TestListModel::filteredAndArrangedRowsKeepChecksWithTheirEntries()
{
    TMPEGAudioList list;
    fill(list, 6);
    TAudioListModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    std::vector<std::uint8_t> checked(6);
    checked[1] = checked[4] = 1;
    // Entries 1 and 4 are checked and all six are shown; this setRows is the first reset.
    model.setRows(checked);

    // Positions outside the list are no rows.
    model.showEntries({1, 3, 5, 6, -1});
    // showEntries is the second reset; of the five positions only 1, 3 and 5 are in range, which
    // gives rows 0..2.
    QCOMPARE(resets.count(), 2);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.entryCount(), 6);
    QCOMPARE(model.item(1), list.items()[3]);
    QCOMPARE(model.item(3), nullptr);
    // rowOf maps an entry position to its row, and gives -1 for an entry that is hidden, as entry
    // 4 is.
    QCOMPARE(model.rowOf(5), 2);
    QCOMPARE(model.rowOf(4), -1);
    QVERIFY(model.isChecked(0));
    QCOMPARE(model.checkedCount(), 2); // entry 4, hidden, counts

    // The shown rows are the same entries after a reorder, in the new order,
    // and each check stays with its entry.
    const TMPEGAudio* e5 = list.items()[5];
    const TMPEGAudio* e1 = list.items()[1];
    // Reverses the entries' order, so the shown entries 5, 3 and 1 keep their rows 0, 1 and 2 and
    // the entry positions change under them.
    QVERIFY(model.arrange({5, 4, 3, 2, 1, 0}));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.item(0), e5);
    QCOMPARE(model.item(2), e1);
    QVERIFY(model.isChecked(2));
    QVERIFY(model.isEntryChecked(1)); // entry 4 is now at 1
    // A list with a repeated position is no reordering: arrange returns false and the rows stay as
    // they were.
    QVERIFY(!model.arrange({0, 0, 1, 2, 3, 4}));
    QCOMPARE(model.item(0), e5);

    model.setAllChecked(TAudioListModel::TCheckAll::invert);
    QCOMPARE(model.checkedCount(), 3); // two shown turned on, one off, the hidden one kept
    QVERIFY(model.isEntryChecked(1));

    // Showing every entry again lists all six in the arranged order, so e1, once at position 1, is
    // now row 4.
    model.showAllEntries();
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.item(4), e1);
}

QTEST_GUILESS_MAIN(TestListModel)
#include "test_listmodel.moc"
