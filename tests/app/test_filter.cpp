/*
 * Exercises the catalogue window's filter box, its ordering by column header, and TFilterRunner on
 * its own. Window tests write the six songs of kSongs into a temporary catalogue, open a window,
 * type queries and wait for isFiltering or isSorting to clear, then compare track numbers of the
 * shown rows and of the window's list against expected ones; since sampleRecord sets each track to
 * the entry's position, tracks identify entries through filtering and sorting. Runner tests build
 * large lists without a window and watch the finished signal with a QSignalSpy to check
 * cancelling, paused indexing and rearranged order.
 */
#include <memory>

#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "appsupport.h"
#include "help/helpviewer.h"
#include "widgets/elidinglabel.h"
#include "window/cataloguewindow.h"
#include "window/filterrunner.h"
#include "window/listmodel.h"

using namespace qnlv;
using namespace qnlv::test;

namespace {

// label defaults to CD1; other record fields come from sampleRecord.
struct TSong {
    const char* artist;
    const char* title;
    const char* year;
    std::uint16_t duration;
    const char* label = "CD1";
};

// Texts are Windows-1252, as catalogues store them: "\xC1" is Á.
const TSong kSongs[] = {
    {"Abba", "Waterloo", "1974", 170},
    {"Queen", "Radio Ga Ga", "1984", 343, "CD2"},
    {"\xC1"
     "bba Tribute",
     "Paper Boats", "1999", 200},
    {"Queen", "Innuendo", "1991", 390, "CD2"},
    {"Harbour Lights", "Love Harbour", "1995", 170},
    {"", "Untagged", "", 60, "CD3"},
};
constexpr int kSongCount = static_cast<int>(std::size(kSongs));

// Entry i gets track i. Entries 1 and 3 are Queen on CD2, entry 5 has an empty artist and year on
// CD3, and entries 0 and 4 both last 170 seconds.
std::vector<TMPEGAudioRecord> songRecords()
{
    std::vector<TMPEGAudioRecord> out;
    for (int i = 0; i < kSongCount; ++i) {
        TMPEGAudioRecord r = sampleRecord(i, kSongs[i].label);
        r.Artist.assign(kSongs[i].artist);
        r.Title.assign(kSongs[i].title);
        r.Year.assign(kSongs[i].year);
        r.Duration = kSongs[i].duration;
        out.push_back(r);
    }
    return out;
}

} // namespace

class TestFilter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typingAQueryShowsItsRowsAndCounts_data();
    void typingAQueryShowsItsRowsAndCounts();
    void anInvalidQueryKeepsTheLastResult();
    void aLongMistakeNeverWidensTheWindow();
    void checksAndTheCurrentRowSurviveFiltering();
    void checkAllActsOnTheShownRowsOnly();
    void headerClickOrdersTheListAndASecondReverses();
    void anOrderWaitsForLongWorkToEnd();
    void keysOfTheFilterBox();
    void aNewerRunCancelsAnOlderOne();
    void pausedIndexingGoesOnWhenResumed();
    void closingWhileAQueryAndASortRunIsSafe();

private:
    Tcatfrm& start(const std::vector<TMPEGAudioRecord>& records);
    void filter(const QString& query);
    // Track numbers of the rows shown, which sampleRecord sets to the
    // entry's first position in the file.
    QList<int> shownTracks() const;
    QList<int> listTracks() const;

    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<TTestPrompter> m_prompter;
    std::unique_ptr<Tcatfrm> m_window;
};

void TestFilter::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    // QSignalSpy stores finished's std::vector<int> argument only once that type is registered,
    // and tests read it back with value<std::vector<int>>().
    qRegisterMetaType<std::vector<int>>();
}

void TestFilter::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("cache"))));
    m_prompter = std::make_shared<TTestPrompter>();
}

void TestFilter::cleanup()
{
    m_window.reset();
    if (THelpViewer* v = THelpViewer::instance()) delete v;
    m_root.reset();
}

Tcatfrm& TestFilter::start(const std::vector<TMPEGAudioRecord>& records)
{
    const QString path = m_root->filePath(QStringLiteral("catalogue.m3d"));
    writeCatalogue(path, hkCatalogue, records);
    m_window = openWindow(*m_root, path, m_prompter);
    return *m_window;
}

void TestFilter::filter(const QString& query)
{
    // Clearing first makes each query replace the previous one; filter(QString()) therefore just
    // empties the box and shows everything.
    m_window->ebFilter->clear();
    QTest::keyClicks(m_window->ebFilter, query);
    QVERIFY(QTest::qWaitFor([this] { return !m_window->isFiltering(); }, 5000));
}

QList<int> TestFilter::shownTracks() const
{
    QList<int> tracks;
    const TAudioListModel* model = m_window->listModel();
    for (int row = 0; row < model->rowCount(); ++row) tracks << model->item(row)->Record.Track;
    return tracks;
}

// The window's own list in its current order: sorting changes it, filtering does not.
QList<int> TestFilter::listTracks() const
{
    QList<int> tracks;
    for (const TMPEGAudio* e : m_window->AudioList.items()) tracks << e->Record.Track;
    return tracks;
}

void TestFilter::typingAQueryShowsItsRowsAndCounts_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("tracks");
    QTest::newRow("everything") << QString() << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("a word, accents folded") << QStringLiteral("ABBA") << QList<int>{0, 2};
    QTest::newRow("a field") << QStringLiteral("artist:queen") << QList<int>{1, 3};
    // 1999, 1991 and 1995 fall in the range, giving entries 2, 3 and 4.
    QTest::newRow("a range") << QStringLiteral("year:1990..1999") << QList<int>{2, 3, 4};
    QTest::newRow("a phrase") << QStringLiteral("\"paper boats\"") << QList<int>{2};
    QTest::newRow("the shown default artist") << QStringLiteral("unknown") << QList<int>{5};
    // Traced entry by entry, this only fits if "|" binds looser than the implied and: 1 and 3
    // match vl:cd2; 0 (170 s), 2 (200 s) and 5 (60 s) match -harbour d:..200, so the upper bound
    // is inclusive; 4 is Harbour and not on CD2.
    QTest::newRow("or and not") << QStringLiteral("vl:cd2 | -harbour d:..200")
                                << QList<int>{0, 1, 2, 3, 5};
    QTest::newRow("nothing") << QStringLiteral("zeppelin") << QList<int>{};
}

void TestFilter::typingAQueryShowsItsRowsAndCounts()
{
    QFETCH(QString, query);
    QFETCH(QList<int>, tracks);
    Tcatfrm& w = start(songRecords());
    filter(query);
    QCOMPARE(shownTracks(), tracks);
    QCOMPARE(w.lblShown->text(), QStringLiteral("Shown: %1 of 6").arg(tracks.size()));
    QVERIFY(!w.lblFilterError->isVisible());
    // The whole catalogue's totals are the whole catalogue's.
    QCOMPARE(w.lblTotalFiles->text(), QStringLiteral("6"));
}

void TestFilter::anInvalidQueryKeepsTheLastResult()
{
    Tcatfrm& w = start(songRecords());
    filter(QStringLiteral("queen"));
    QCOMPARE(shownTracks(), (QList<int>{1, 3}));

    // Pasted: typing it would pass "queen artst", a valid query, on the way.
    w.ebFilter->insert(QStringLiteral(" artst:x"));
    // Cursor positions count from 1: in "queen artst:x" the field starts at 7.
    QVERIFY(QTest::qWaitFor([&] { return !w.isFiltering(); }, 5000));
    QCOMPARE(shownTracks(), (QList<int>{1, 3}));
    QCOMPARE(w.lblShown->text(), QStringLiteral("Shown: 2 of 6"));
    QVERIFY(w.lblFilterError->isVisible());
    QCOMPARE(w.lblFilterError->fullText(), QStringLiteral("unknown field 'artst' at 7"));
    QVERIFY(w.ebFilter->property("queryError").toBool());
    // The box is marked both by the queryError property and by red in its style sheet; both are
    // cleared when the query is valid again.
    QVERIFY(w.ebFilter->styleSheet().contains(QStringLiteral("rgb(255, 0, 0)")));

    // Mended, it filters again and the box looks as always.
    QTest::keyClick(w.ebFilter, Qt::Key_Backspace);
    // From "queen artst:" typing gives "queen artst:1984"; four Lefts put the cursor before 1984,
    // and six Backspaces remove "artst:".
    QTest::keyClicks(w.ebFilter, QStringLiteral("1984"));
    for (int i = 0; i < 4; ++i) QTest::keyClick(w.ebFilter, Qt::Key_Left);
    for (int i = 0; i < 6; ++i) QTest::keyClick(w.ebFilter, Qt::Key_Backspace);
    QCOMPARE(w.ebFilter->text(), QStringLiteral("queen 1984"));
    QVERIFY(QTest::qWaitFor([&] { return !w.isFiltering(); }, 5000));
    QCOMPARE(shownTracks(), (QList<int>{1}));
    QVERIFY(!w.lblFilterError->isVisible());
    QVERIFY(!w.ebFilter->property("queryError").toBool());
    QVERIFY(w.ebFilter->styleSheet().isEmpty());
}

void TestFilter::aLongMistakeNeverWidensTheWindow()
{
    Tcatfrm& w = start(songRecords());
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const int width = w.width();
    // A 120-letter field makes the error sentence far wider than the window.
    const QString field = QString(120, QLatin1Char('q'));
    w.ebFilter->setText(field + QStringLiteral(":x"));
    QVERIFY(QTest::qWaitFor([&] { return !w.isFiltering(); }, 5000));
    QVERIFY(w.lblFilterError->isVisible());
    // Lets pending layout changes run before the width is compared.
    QCoreApplication::processEvents();
    QCOMPARE(w.width(), width);
    QVERIFY(w.minimumSizeHint().width() <= width);
    // Cut on screen, whole in the tooltip.
    const QString sentence = QStringLiteral("unknown field '%1' at 1").arg(field);
    QCOMPARE(w.lblFilterError->fullText(), sentence);
    QCOMPARE(w.lblFilterError->toolTip(), sentence);
    QVERIFY(w.lblFilterError->text().endsWith(QChar(0x2026)));
    QVERIFY(w.lblFilterError->geometry().right() < w.lblShown->geometry().left());
    // The box keeps room for the typing that mends the mistake.
    QVERIFY(w.ebFilter->width() >= w.lblFilterError->width());
}

void TestFilter::checksAndTheCurrentRowSurviveFiltering()
{
    Tcatfrm& w = start(songRecords());
    TAudioListModel* model = w.listModel();
    model->setChecked(1, true);
    model->setChecked(4, true);
    // Row 3 is entry 3, Innuendo.
    w.ListView1->selectionModel()->setCurrentIndex(
        model->index(3, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    filter(QStringLiteral("queen"));
    QCOMPARE(shownTracks(), (QList<int>{1, 3}));
    // Entry 3 is still shown, one row up; entry 4 is hidden, still checked.
    QCOMPARE(w.ListView1->currentIndex().row(), 1);
    QCOMPARE(w.ListView1->selectionModel()->selectedRows().size(), 1);
    QVERIFY(model->isChecked(0));
    QVERIFY(!model->isChecked(1));
    // Refreshes the checked totals: entries 1 and 4, lasting 343 and 170 seconds.
    w.ListView1Click();
    QCOMPARE(w.lblCheckedFiles->text(), QStringLiteral("2"));
    QCOMPARE(w.CheckedDuration, std::uint64_t{343 + 170});
    QVERIFY(w.AudioList.Items(4).isChecked());

    // A check made while filtered belongs to its entry.
    model->setChecked(1, true);
    // Under "queen" row 1 is entry 3, so this check lands on entry 3.
    filter(QString());
    QCOMPARE(model->rowCount(), kSongCount);
    for (int row = 0; row < kSongCount; ++row)
        QCOMPARE(model->isChecked(row), row == 1 || row == 3 || row == 4);
    QCOMPARE(w.ListView1->currentIndex().row(), 3);

    // The filter can ask for checks as they are now.
    filter(QStringLiteral("is:checked"));
    // is:checked reads the checks as they are when the query runs.
    QCOMPARE(shownTracks(), (QList<int>{1, 3, 4}));
}

void TestFilter::checkAllActsOnTheShownRowsOnly()
{
    Tcatfrm& w = start(songRecords());
    TAudioListModel* model = w.listModel();
    model->setChecked(0, true); // hidden below, stays checked
    model->setChecked(1, true); // shown below, inverted
    // Shows entries 1, 3 and 5, while entry 0 stays checked but hidden.
    filter(QStringLiteral("vl:cd2 | untagged"));
    QCOMPARE(shownTracks(), (QList<int>{1, 3, 5}));

    // Inverting the shown rows unchecks 1 and checks 3 and 5; unchecking all leaves only hidden 0;
    // checking all gives 0, 1, 3 and 5. The label counts the whole catalogue.
    w.mbtnInvertChecks->trigger();
    QCOMPARE(w.lblCheckedFiles->text(), QStringLiteral("3")); // 0, 3 and 5
    w.mbtnUncheckAll->trigger();
    QCOMPARE(w.lblCheckedFiles->text(), QStringLiteral("1"));
    w.mbtnCheckAll->trigger();
    QCOMPARE(w.lblCheckedFiles->text(), QStringLiteral("4"));
    QCOMPARE(model->checkedCount(), 4);

    filter(QString());
    QList<int> checked;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->isChecked(row)) checked << row;
    QCOMPARE(checked, (QList<int>{0, 1, 3, 5}));
    for (int e = 0; e < kSongCount; ++e)
        QCOMPARE(w.AudioList.Items(e).isChecked(), checked.contains(e));
}

void TestFilter::headerClickOrdersTheListAndASecondReverses()
{
    Tcatfrm& w = start(songRecords());
    QHeaderView* header = w.ListView1->horizontalHeader();
    QVERIFY(!header->isSortIndicatorShown());
    const auto clickHeader = [&](int column) {
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QVERIFY(QTest::qWaitFor([&] { return !w.isSorting(); }, 5000));
    };
    w.listModel()->setChecked(2, true);

    // Equal times (0 and 4 last 170 seconds) keep the order they had, either way.
    clickHeader(TAudioListModel::colTime);
    // Durations 170, 343, 200, 390, 170 and 60 seconds sort to 5, 0, 4, 2, 1, 3; 0 stays before 4
    // in both directions because the sort keeps equal entries in their earlier order.
    QCOMPARE(listTracks(), (QList<int>{5, 0, 4, 2, 1, 3}));
    QCOMPARE(shownTracks(), listTracks());
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), int(TAudioListModel::colTime));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    clickHeader(TAudioListModel::colTime);
    QCOMPARE(listTracks(), (QList<int>{3, 1, 2, 0, 4, 5}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The check went with its entry.
    QVERIFY(w.listModel()->isChecked(2));
    QCOMPARE(w.listModel()->checkedCount(), 1);

    // Texts fold: Ábba sorts with Abba, before Harbour; the default artist
    // sorts as shown. A filter on keeps its entries, in the new order.
    filter(QStringLiteral("-queen"));
    // "-queen" shows 0, 2, 4 and 5.
    clickHeader(TAudioListModel::colArtist);
    QCOMPARE(shownTracks(), (QList<int>{0, 2, 4, 5}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(listTracks().mid(0, 3), (QList<int>{0, 2, 4}));

    // Volume orders by label, then by path.
    clickHeader(TAudioListModel::colVolume);
    // CD1 holds 0, 2 and 4, CD2 holds 1 and 3, CD3 holds 5.
    QCOMPARE(listTracks(), (QList<int>{0, 2, 4, 1, 3, 5}));
    // A query typed now answers in the new order, its checks included.
    filter(QStringLiteral("cd2 | is:checked"));
    // Entry 2 is checked and on CD1, so in volume order it comes before the CD2 entries 1 and 3.
    QCOMPARE(shownTracks(), (QList<int>{2, 1, 3}));
    filter(QStringLiteral("-queen"));

    // Opening a catalogue shows it in its file order again.
    w.LoadCatalogue();
    // Reloading the catalogue clears the sort indicator and applies the box's "-queen" again.
    QVERIFY(QTest::qWaitFor([&] { return !w.isFiltering(); }, 5000));
    QVERIFY(!header->isSortIndicatorShown());
    QCOMPARE(listTracks(), (QList<int>{0, 1, 2, 3, 4, 5}));
    QCOMPARE(shownTracks(), (QList<int>{0, 2, 4, 5})); // the filter stays on
}

void TestFilter::anOrderWaitsForLongWorkToEnd()
{
    Tcatfrm& w = start(songRecords());
    // The order is requested before the long work starts.
    w.ListView1ColumnClick(TAudioListModel::colTime);
    {
        // Saving or copying walks the list from inside the event loop.
        Tcatfrm::TLongWork work(w);
        QTest::qWait(100);
        // While a TLongWork exists the order stays pending and the list keeps its file order;
        // ending the scope applies it before the next line.
        QVERIFY(w.isSorting());
        QCOMPARE(listTracks(), (QList<int>{0, 1, 2, 3, 4, 5}));
        // Clicks meanwhile are refused, the arrow stays as asked before.
        w.ListView1ColumnClick(TAudioListModel::colArtist);
        // The second click was refused, so the column stays the one asked for first.
        QCOMPARE(w.sortColumn(), int(TAudioListModel::colTime));
    }
    QVERIFY(!w.isSorting());
    QCOMPARE(listTracks(), (QList<int>{5, 0, 4, 2, 1, 3}));
    QCOMPARE(shownTracks(), listTracks());
}

void TestFilter::keysOfTheFilterBox()
{
    Tcatfrm& w = start(songRecords());
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.focusWidget(), w.ListView1);
    // Ctrl+F moves focus from the list to the filter box.
    QTest::keyClick(w.ListView1, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(w.focusWidget(), w.ebFilter);

    QTest::keyClicks(w.ebFilter, QStringLiteral("queen"));
    QVERIFY(QTest::qWaitFor([&] { return !w.isFiltering(); }, 5000));
    QCOMPARE(w.listModel()->rowCount(), 2);

    // Down goes into the list, at its first row when none was current.
    QTest::keyClick(w.ebFilter, Qt::Key_Down);
    QCOMPARE(w.focusWidget(), w.ListView1);
    QCOMPARE(w.ListView1->currentIndex().row(), 0);

    // Escape empties the box and leaves the window open.
    w.ebFilter->setFocus();
    QTest::keyClick(w.ebFilter, Qt::Key_Escape);
    QVERIFY(w.ebFilter->text().isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return !w.isFiltering(); }, 5000));
    QCOMPARE(w.listModel()->rowCount(), kSongCount);
    QCOMPARE(w.lblShown->text(), QStringLiteral("Shown: 6 of 6"));
    // A second Escape on an empty box leaves the window open.
    QTest::keyClick(w.ebFilter, Qt::Key_Escape);
    QVERIFY(w.isVisible());
}

void TestFilter::aNewerRunCancelsAnOlderOne()
{
    TMPEGAudioList list;
    constexpr int kEntries = 200000;
    for (int i = 0; i < kEntries; ++i) {
        // Entry i has track i % 200 and label ODD for odd i and EVEN otherwise, so "vl:odd
        // track:7" matches the 1000 entries with i % 200 == 7, all of them odd.
        TMPEGAudioRecord r = sampleRecord(i % 200, i % 2 ? "ODD" : "EVEN");
        list.Add(r);
    }
    std::vector<const TMPEGAudio*> entries(list.items().begin(), list.items().end());
    TFilterRunner runner;
    QSignalSpy answers(&runner, &TFilterRunner::finished);
    runner.reset(entries);
    runner.start(find::compileQuery("vl:even").query, {});
    // The newer start replaces the older run; only its answer may arrive.
    runner.start(find::compileQuery("vl:odd track:7").query, {});
    QVERIFY(answers.wait(10000));
    // Gives a late answer from the first run time to arrive and be counted.
    QTest::qWait(50);
    QCOMPARE(answers.count(), 1);
    auto matches = answers.first().first().value<std::vector<int>>();
    QCOMPARE(matches.size(), std::size_t(kEntries / 200));
    for (const int m : matches) QCOMPARE(m % 200, 7);

    // Cancelled, nothing arrives.
    runner.start(find::compileQuery("odd").query, {});
    // Cancelled right after starting, so no finished signal comes within 200 ms.
    runner.cancel();
    QVERIFY(!answers.wait(200));
    QCOMPARE(answers.count(), 1);

    // The index is offered for ordering once complete, also when the run
    // that completed it was cancelled before its answer came.
    QVERIFY(runner.indexedTexts().index);
    TFilterRunner second;
    // A new runner over 1000 entries has no index right after reset.
    second.reset(std::vector<const TMPEGAudio*>(entries.begin(), entries.begin() + 1000));
    QVERIFY(!second.indexedTexts().index);
    second.start(find::compileQuery("odd").query, {});
    // Sleeping blocks the event loop, so the finished run's answer is still queued when cancel
    // discards it; the index it built stays available.
    QThread::msleep(1000); // the run ends meanwhile; its answer waits for the event loop
    second.cancel();
    QVERIFY(second.indexedTexts().index);

    // Put in reverse order twice over (which is the file order again, moved
    // by one), the answers are positions in the order the list has now.
    std::vector<std::size_t> reversed(kEntries);
    // After reversing, position p holds entry N-1-p; after shifting, position p takes what
    // position p+1 held, so it holds entry N-1-((p+1) % N).
    for (std::size_t i = 0; i < reversed.size(); ++i) reversed[i] = reversed.size() - 1 - i;
    std::vector<std::size_t> shifted(kEntries);
    for (std::size_t i = 0; i < shifted.size(); ++i) shifted[i] = (i + 1) % kEntries;
    runner.arrange(reversed);
    runner.arrange(shifted);
    std::vector<std::uint8_t> checked(kEntries, 0);
    checked[0] = 1;
    // checked is indexed by position in the current order. Position 0 holds entry 199998, which is
    // even and has track 198, so it matches only through is:checked.
    runner.start(find::compileQuery("track:7 vl:odd | is:checked").query, checked);
    QVERIFY(answers.wait(10000));
    matches = answers.last().first().value<std::vector<int>>();
    QCOMPARE(matches.size(), std::size_t(kEntries / 200 + 1));
    QCOMPARE(matches.front(), 0);
    for (std::size_t k = 1; k < matches.size(); ++k)
        QCOMPARE((kEntries - 1 - (matches[k] + 1) % kEntries) % 200, 7);
}

void TestFilter::pausedIndexingGoesOnWhenResumed()
{
    TMPEGAudioList list;
    for (int i = 0; i < 1000; ++i) list.Add(sampleRecord(i % 200));
    std::vector<const TMPEGAudio*> entries(list.items().begin(), list.items().end());
    TFilterRunner runner;
    QSignalSpy answers(&runner, &TFilterRunner::finished);
    runner.reset(entries);
    // reset starts indexing; pause stops it, and waiting twice the prepare delay shows it does not
    // restart by itself.
    QVERIFY(runner.isIndexing());
    runner.pause();
    QVERIFY(!runner.isIndexing());
    QTest::qWait(2 * TFilterRunner::kPrepareDelayMs);
    QVERIFY(!runner.isIndexing());
    QVERIFY(!runner.indexedTexts().index);

    runner.resume();
    QVERIFY(runner.isIndexing());
    QVERIFY(QTest::qWaitFor([&] { return !runner.isIndexing(); }, 10000));
    QVERIFY(runner.indexedTexts().index);

    // A query under way runs on.
    runner.start(find::compileQuery("track:7").query, {});
    // Pausing while a query runs leaves the query running: 1000 entries with track i % 200 give
    // five matches for track:7.
    runner.pause();
    QVERIFY(answers.wait(10000));
    QCOMPARE(answers.last().first().value<std::vector<int>>().size(), std::size_t(5));
}

void TestFilter::closingWhileAQueryAndASortRunIsSafe()
{
    std::vector<TMPEGAudioRecord> many;
    for (int i = 0; i < 30000; ++i) many.push_back(sampleRecord(i % 250));
    Tcatfrm& w = start(many);
    QCOMPARE(w.listModel()->rowCount(), 30000);
    // Starts an artist sort and then a filter over 30000 entries, so both are under way together.
    w.ListView1ColumnClick(TAudioListModel::colArtist);
    w.ebFilter->setText(QStringLiteral("title 7"));
    QVERIFY(w.isFiltering());
    // The count is formatted in the current locale, as the label shows it.
    const QString all = QLocale().toString(30000);
    QCOMPARE(w.lblShown->text(), QStringLiteral("Shown: %1 of %1, finding...").arg(all));
    // The threads read entries that the window's list owns.
    m_window.reset();
}

QTEST_MAIN(TestFilter)
#include "test_filter.moc"
