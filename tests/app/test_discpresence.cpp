#include <memory>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include "appsupport.h"
#include "help/helpviewer.h"
#include "platform/volumewatch.h"
#include "support/fakedrives.h"
#include "window/cataloguewindow.h"
#include "window/listmodel.h"

using namespace qnlv;
using namespace qnlv::test;

namespace {

// Discs MUSIC07, MUSIC42 and CD9, and two entries stored without a label,
// whose files are looked for beside the catalogue: "beside.mp3" is there.
struct TSong {
    const char* label;
    const char* path;
};
const TSong kSongs[] = {
    {"MUSIC07", "D:\\a.mp3"}, {"MUSIC42", "D:\\b.mp3"}, {"CD9", "D:\\c.mp3"},
    {"MUSIC07", "D:\\d.mp3"}, {"", "beside.mp3"},       {"", "gone.mp3"},
};

} // namespace

class TestDiscPresence : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void discsInADriveAreMarkedFoundAndNamed();
    void aCatalogueOpenedAgainIsLookedAtAgain();
    void anotherEncodingLooksForTheDiscsAgain();

private:
    Tcatfrm& start();
    void mount(const char* label);
    void unmount(const char* label);
    // Waits for the window to have taken in the last change.
    void settle();
    QList<int> shownTracks() const;
    QList<int> markedTracks() const;

    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<TTestPrompter> m_prompter;
    std::unique_ptr<TScopedFakeDrives> m_drives;
    std::shared_ptr<platform::TVolumeChangeSource> m_source;
    std::unique_ptr<Tcatfrm> m_window;
};

void TestDiscPresence::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestDiscPresence::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("cache"))));
    m_prompter = std::make_shared<TTestPrompter>();
    m_drives = std::make_unique<TScopedFakeDrives>();
    m_source = std::make_shared<platform::TVolumeChangeSource>();
}

void TestDiscPresence::cleanup()
{
    m_window.reset();
    if (THelpViewer* v = THelpViewer::instance()) delete v;
    m_drives.reset();
    m_root.reset();
}

Tcatfrm& TestDiscPresence::start()
{
    std::vector<TMPEGAudioRecord> records;
    for (int i = 0; i < static_cast<int>(std::size(kSongs)); ++i) {
        TMPEGAudioRecord r = sampleRecord(i, kSongs[i].label);
        r.FileName.assign(kSongs[i].path);
        records.push_back(r);
    }
    const QString path = m_root->filePath(QStringLiteral("catalogue.m3d"));
    writeCatalogue(path, hkCatalogue, records);
    QFile beside(m_root->filePath(QStringLiteral("beside.mp3")));
    beside.open(QIODevice::WriteOnly);
    m_window = openWindow(*m_root, path, m_prompter, m_source);
    settle();
    return *m_window;
}

void TestDiscPresence::mount(const char* label)
{
    m_drives->fake().drives.push_back(
        {m_root->filePath(QLatin1String(label)).toStdString(), dtCDROM, label});
    m_source->notifyChanged();
}

void TestDiscPresence::unmount(const char* label)
{
    std::erase_if(m_drives->fake().drives,
                  [label](const TFakeDrives::Drive& d) { return d.label == label; });
    m_source->notifyChanged();
}

void TestDiscPresence::settle()
{
    // The watcher's own wait, then the work and any query it runs again;
    // all of it well within the two seconds a change may take.
    QTest::qWait(platform::TVolumeWatcher::kSettleMs + 50);
    QVERIFY(QTest::qWaitFor(
        [this] {
            return !m_window->catalogueList().isFindingPresence() && !m_window->isFiltering();
        },
        2000 - platform::TVolumeWatcher::kSettleMs - 50));
}

QList<int> TestDiscPresence::shownTracks() const
{
    QList<int> tracks;
    const TAudioListModel* model = m_window->listModel();
    for (int row = 0; row < model->rowCount(); ++row) tracks << model->item(row)->Record.Track;
    return tracks;
}

QList<int> TestDiscPresence::markedTracks() const
{
    QList<int> tracks;
    const TAudioListModel* model = m_window->listModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex cell = model->index(row, TAudioListModel::colVolume);
        const bool marked = !cell.data(Qt::DecorationRole).value<QIcon>().isNull();
        // What the mark shows, a screen reader says.
        if (marked != !cell.data(Qt::AccessibleTextRole).toString().isEmpty()) return {-1};
        if (marked) tracks << model->item(row)->Record.Track;
    }
    return tracks;
}

void TestDiscPresence::discsInADriveAreMarkedFoundAndNamed()
{
    mount("MUSIC07");
    Tcatfrm& w = start();
    QAbstractItemModelTester tester(w.listModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    TAudioListModel* model = w.listModel();
    QCOMPARE(markedTracks(), (QList<int>{0, 3, 4}));
    // As a screen reader reads the cell.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.ListView1);
    QVERIFY(list && list->tableInterface());
    QAccessibleInterface* cell = list->tableInterface()->cellAt(0, TAudioListModel::colVolume);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("MUSIC07, in a drive"));
    cell = list->tableInterface()->cellAt(2, TAudioListModel::colVolume);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("CD9"));
    // The cell's own text stays the label.
    QCOMPARE(model->cellText(0, TAudioListModel::colVolume), QStringLiteral("MUSIC07"));
    QVERIFY(w.pnlFilter->lblHere->isVisible());
    QCOMPARE(w.pnlFilter->lblHere->text(), QStringLiteral("Here: MUSIC07"));

    QTest::keyClicks(w.ebFilter, QStringLiteral("is:here"));
    settle();
    QCOMPARE(shownTracks(), (QList<int>{0, 3, 4}));

    // A second disc goes in: the marks, the line and the running query follow.
    mount("MUSIC42");
    settle();
    // A loaded machine may take in the change after settle() has looked.
    QTRY_COMPARE_WITH_TIMEOUT(shownTracks(), (QList<int>{0, 1, 3, 4}), 2000);
    QCOMPARE(markedTracks(), (QList<int>{0, 1, 3, 4}));
    QCOMPARE(w.pnlFilter->lblHere->text(), QStringLiteral("Here: MUSIC07, MUSIC42"));
    QCOMPARE(w.lblShown->text(), QStringLiteral("Shown: 4 of 6"));

    // The first comes out.
    unmount("MUSIC07");
    settle();
    QTRY_COMPARE_WITH_TIMEOUT(shownTracks(), (QList<int>{1, 4}), 2000);
    QCOMPARE(w.pnlFilter->lblHere->text(), QStringLiteral("Here: MUSIC42"));

    // Marks go with their entries when the list is ordered anew.
    w.ebFilter->clear();
    settle();
    w.ListView1ColumnClick(TAudioListModel::colTitle);
    QVERIFY(QTest::qWaitFor([&] { return !w.isSorting(); }, 5000));
    w.ListView1ColumnClick(TAudioListModel::colTitle); // descending: 5, 4, ... 0
    QVERIFY(QTest::qWaitFor([&] { return !w.isSorting(); }, 5000));
    QCOMPARE(shownTracks(), (QList<int>{5, 4, 3, 2, 1, 0}));
    QCOMPARE(markedTracks(), (QList<int>{4, 1}));

    // No disc of the catalogue's left: no line at all.
    unmount("MUSIC42");
    settle();
    QTRY_COMPARE_WITH_TIMEOUT(markedTracks(), (QList<int>{4}), 2000);
    QVERIFY(!w.pnlFilter->lblHere->isVisible());
    QCOMPARE(w.pnlFilter->lblHere->text(), QString());
}

void TestDiscPresence::aCatalogueOpenedAgainIsLookedAtAgain()
{
    mount("CD9");
    Tcatfrm& w = start();
    QTest::keyClicks(w.ebFilter, QStringLiteral("-is:here"));
    settle();
    QCOMPARE(shownTracks(), (QList<int>{0, 1, 3, 5}));

    // The query stays on for the new entries, whose presence is worked out anew.
    w.LoadCatalogue();
    settle();
    QCOMPARE(shownTracks(), (QList<int>{0, 1, 3, 5}));
    QCOMPARE(w.pnlFilter->lblHere->text(), QStringLiteral("Here: CD9"));
}

QTEST_MAIN(TestDiscPresence)
// A disc labelled in Cyrillic, stored in Windows-1251 by the catalogue: found
// once the catalogue is shown in that code page.
void TestDiscPresence::anotherEncodingLooksForTheDiscsAgain()
{
    mount("\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA"); // Диск
    const QString path = m_root->filePath(QStringLiteral("cyrillic.m3d"));
    writeCatalogue(path, hkCatalogue, {sampleRecord(0, "\xC4\xE8\xF1\xEA")});
    m_window = openWindow(*m_root, path, m_prompter, m_source);
    settle();
    QCOMPARE(markedTracks(), QList<int>{});
    auto* menu = m_window->findChild<QMenu*>(QStringLiteral("pmEncoding"));
    QVERIFY(menu);
    auto* cyrillic = menu->findChild<QAction*>(QStringLiteral("mbtnEncodingWindows-1251"));
    QVERIFY(cyrillic);
    cyrillic->trigger();
    settle();
    QCOMPARE(markedTracks(), (QList<int>{0}));
    QCOMPARE(m_window->pnlFilter->lblHere->text(), QStringLiteral("Here: Диск"));
}

#include "test_discpresence.moc"
