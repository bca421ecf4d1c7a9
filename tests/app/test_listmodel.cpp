#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "appsupport.h"
#include "listmodel.h"

using namespace qnlv;
using namespace qnlv::test;

class TestListModel : public QObject {
    Q_OBJECT

private slots:
    void bulkChangesAreOneResetAndPassTheTester();
    void checkChangesSignalOnlyWhenReal();
    void cellsFlagsAndHeaders();
};

namespace {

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
    model.setRows(checked);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(model.rowCount(), 1000);
    QCOMPARE(model.checkedCount(), 2);
    QCOMPARE(model.item(999), list.items()[999]);
    QCOMPARE(model.item(1000), nullptr);
    QCOMPARE(model.item(-1), nullptr);

    model.clearRows();
    QCOMPARE(resets.count(), 2);
    QCOMPARE(model.rowCount(), 0);
    model.clearRows(); // nothing shown: nothing to say
    QCOMPARE(resets.count(), 2);
    list.Clear();
    QCOMPARE(model.item(0), nullptr);

    // More marks than entries never show rows without an entry.
    fill(list, 2);
    model.setRows(std::vector<std::uint8_t>(5, 1));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.checkedCount(), 2);
}

void TestListModel::checkChangesSignalOnlyWhenReal()
{
    TMPEGAudioList list;
    fill(list, 3);
    TAudioListModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(std::vector<std::uint8_t>(3));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy checks(&model, &TAudioListModel::checkChanged);

    QVERIFY(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(checks.count(), 1);
    QCOMPARE(checks.at(0).at(0).toInt(), 1);
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{Qt::CheckStateRole});
    QCOMPARE(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));

    model.setChecked(1, true);
    QVERIFY(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(checks.count(), 1);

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

    const QStringList row0{"Caf\u00e9 Trio", "Title 0", "2:05", "3.1 MB", "Night.mp3", "CD1"};
    for (int c = 0; c < TAudioListModel::kColumnCount; ++c)
        QCOMPARE(model.data(model.index(0, c)).toString(), row0[c]);
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("Unknown Artist"));

    QVERIFY(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    QVERIFY(!model.flags(model.index(0, 1)).testFlag(Qt::ItemIsUserCheckable));
    QVERIFY(!model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    QVERIFY(!model.data(model.index(0, 1), Qt::CheckStateRole).isValid());
    for (int c : {2, 3})
        QCOMPARE(model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                     Qt::AlignHorizontal_Mask,
                 Qt::AlignRight);
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
}

QTEST_GUILESS_MAIN(TestListModel)
#include "test_listmodel.moc"
