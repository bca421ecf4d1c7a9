// The order a column header gives, against a plain stable sort of the keys
// each column means, over many entries with many ties: enough entries that
// the sort splits its work, texts around sixteen bytes (where the sort stops
// trusting its numbers), zero bytes and spaces inside texts, negative sizes.
// Once with the texts read from the entries, once from a search index made
// before the list was put in another order.
#include <QTest>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "find/fold.h"
#include "find/searchindex.h"
#include "macros/builtinmacros.h"
#include "window/columnorder.h"
#include "window/listmodel.h"

using namespace qnlv;

class TestColumnSort : public QObject {
    Q_OBJECT
private slots:
    void agreesWithAStableSortOfEachColumnsKeys();
    void volumeAgreesWithAStableSortOfFoldedLabelsAndPaths();
};

void TestColumnSort::agreesWithAStableSortOfEachColumnsKeys()
{
    std::mt19937 rng(7);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::string pieces[] = {"a", "A", "\xC1", "b", " ", std::string(1, '\0'), "abcdefgh"};
    const auto text = [&] {
        std::string s;
        for (int n = pick(5); n > 0; --n) s += pieces[pick(7)];
        return s;
    };
    std::vector<TMPEGAudio> items(150000);
    for (TMPEGAudio& e : items) {
        e.Reset();
        e.DefaultArtist.assign("Unknown");
        e.Record.Artist.assign(pick(5) ? text() : "");
        e.Record.Title.assign(text());
        e.Record.Duration = static_cast<std::uint16_t>(pick(3) ? pick(300) : 60000 + pick(5000));
        e.Record.FileLength = pick(10) ? pick(1 << 30) : -pick(1000);
        e.Record.FileName.assign("D:\\" + text() + "\\" + text());
        e.Record.VolumeLabel.assign(pick(2) ? "CD" : "cd");
    }
    std::vector<const TMPEGAudio*> inFileOrder;
    for (const TMPEGAudio& e : items) inFileOrder.push_back(&e);
    auto index = std::make_shared<find::TSearchIndex>(inFileOrder);
    QVERIFY(index->extend());
    auto shuffled = std::make_shared<std::vector<std::uint32_t>>(items.size());
    std::iota(shuffled->begin(), shuffled->end(), 0u);
    std::shuffle(shuffled->begin(), shuffled->end(), rng);
    std::vector<const TMPEGAudio*> inNewOrder;
    for (const std::uint32_t at : *shuffled) inNewOrder.push_back(inFileOrder[at]);

    const auto trimmed = [](std::string s) {
        s.erase(0, s.find_first_not_of(' '));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    };

    using TKey = std::pair<std::string, std::string>;
    const auto keyOf = [&](const TMPEGAudio& e, int column) -> TKey {
        switch (column) {
        case TAudioListModel::colArtist:
            return {find::foldCp1252(trimmed(e.GetArtist())), {}};
        case TAudioListModel::colTitle:
            return {find::foldCp1252(trimmed(e.GetTitle())), {}};
        case TAudioListModel::colFileName:
            return {find::foldCp1252(trimmed(macrofn::FileName(e))), {}};
        case TAudioListModel::colVolume:
            return {find::foldCp1252(e.Record.VolumeLabel.view()),
                    find::foldCp1252(e.Record.FileName.view())};
        default:
            return {};
        }
    };
    const std::pair<const std::vector<const TMPEGAudio*>*, TIndexedTexts> lists[] = {
        {&inFileOrder, {}}, {&inNewOrder, {index, shuffled, TTextEncoding()}}};
    // One space for every sort, as a window keeps it: nothing one leaves
    // there may change the next one's order.
    const std::shared_ptr<TColumnSortSpace> space = makeColumnSortSpace();
    for (const auto& [list, indexed] : lists)
        for (int column = 0; column < TAudioListModel::kColumnCount; ++column) {
            for (const bool descending : {false, true}) {
                std::vector<TKey> keys;
                std::vector<std::int64_t> numbers;
                for (const TMPEGAudio* entry : *list) {
                    const TMPEGAudio& e = *entry;
                    keys.push_back(keyOf(e, column));
                    numbers.push_back(column == TAudioListModel::colTime
                                          ? std::int64_t{e.Record.Duration.get()}
                                          : std::int64_t{e.Record.FileLength.get()});
                }
                const bool numeric =
                    column == TAudioListModel::colTime || column == TAudioListModel::colLength;
                std::vector<std::size_t> expected(list->size());
                std::iota(expected.begin(), expected.end(), std::size_t{0});
                std::stable_sort(
                    expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
                        if (numeric)
                            return descending ? numbers[b] < numbers[a] : numbers[a] < numbers[b];
                        return descending ? keys[b] < keys[a] : keys[a] < keys[b];
                    });
                const std::vector<std::size_t> order =
                    columnOrder(*list, column, descending, {}, indexed, {}, space.get());
                QVERIFY2(
                    order == expected,
                    qPrintable(QStringLiteral("column %1%2%3")
                                   .arg(column)
                                   .arg(descending ? QStringLiteral(" descending") : QString())
                                   .arg(indexed.index ? QStringLiteral(", indexed") : QString())));
            }
        }
}

// VOLUME folds each distinct label once and sorts paths within a label, from
// the entries in the order they lie in memory: labels that fold alike from
// other bytes, paths that share long starts (within a half of the entries
// and not across, or all but a few), that differ only in case or in an
// accent, or in a byte between Z and a, in two encodings, with the list in
// memory order and out of it.
void TestColumnSort::volumeAgreesWithAStableSortOfFoldedLabelsAndPaths()
{
    struct TCase {
        const char* name;
        TTextEncoding encoding;
        std::string accented; // E with an acute accent, in the encoding
        // One path in this many does not begin with the long start; a few
        // make a start that most paths share no start of all of them.
        std::size_t othersOneIn;
    };
    const TCase cases[] = {
        {"Windows-1252", TTextEncoding(TEncodingId::Windows1252), "\xC9", 3},
        {"UTF-8", TTextEncoding(TEncodingId::Utf8), "\xC3\x89", 3},
        {"Windows-1252, few other starts", TTextEncoding(TEncodingId::Windows1252), "\xC9", 3000},
    };
    // Kept from case to case, each with fewer entries than the one before.
    const std::shared_ptr<TColumnSortSpace> space = makeColumnSortSpace();
    for (const TCase& c : cases) {
        std::mt19937 rng(11);
        const auto pick = [&](std::size_t n) { return rng() % n; };
        const std::string labels[] = {"CD",  "cd",   "Cd ", "CD1", "",  c.accented + "TE",
                                      "ete", "\xDF", "ss",  "_X",  "AX"};
        const std::string longStart = "E:\\Music Collection\\Some Artist Name\\";
        const std::string pieces[] = {
            "A",    "a", "_", "e", c.accented, "Z", "z", std::string(1, '\0'), "Album Title ",
            "01 - "};
        std::vector<TMPEGAudio> items(140000 - 7000 * static_cast<std::size_t>(&c - cases));
        for (std::size_t j = 0; j < items.size(); ++j) {
            TMPEGAudio& e = items[j];
            e.Reset();
            std::string path = pick(c.othersOneIn) ? longStart : "X";
            for (std::size_t n = pick(6); n > 0; --n) path += pieces[pick(std::size(pieces))];
            if (c.othersOneIn < 5 && pick(5) == 0) {
                // Each half of memory begins this label's paths alike, the
                // two halves differently.
                e.Record.VolumeLabel.assign("Split");
                path = (j < items.size() / 2 ? "C:\\First half\\" : "C:\\Second half\\") + path;
            } else {
                e.Record.VolumeLabel.assign(labels[pick(std::size(labels))]);
            }
            e.Record.FileName.assign(path);
        }
        std::vector<const TMPEGAudio*> inMemoryOrder;
        for (const TMPEGAudio& e : items) inMemoryOrder.push_back(&e);
        std::vector<const TMPEGAudio*> strewn = inMemoryOrder;
        std::shuffle(strewn.begin(), strewn.end(), rng);
        for (const auto* list : {&inMemoryOrder, &strewn})
            for (const bool descending : {false, true}) {
                using TKey = std::pair<std::string, std::string>;
                std::vector<TKey> keys;
                for (const TMPEGAudio* e : *list)
                    keys.push_back({find::foldRecord(c.encoding, e->Record.VolumeLabel.view()),
                                    find::foldRecord(c.encoding, e->Record.FileName.view())});
                std::vector<std::size_t> expected(list->size());
                std::iota(expected.begin(), expected.end(), std::size_t{0});
                std::stable_sort(expected.begin(), expected.end(),
                                 [&](std::size_t a, std::size_t b) {
                                     return descending ? keys[b] < keys[a] : keys[a] < keys[b];
                                 });
                const std::vector<std::size_t> order = columnOrder(
                    *list, TAudioListModel::colVolume, descending, {}, {}, c.encoding, space.get());
                QVERIFY2(
                    order == expected,
                    qPrintable(QStringLiteral("%1%2%3")
                                   .arg(QString::fromLatin1(c.name))
                                   .arg(list == &strewn ? QStringLiteral(", strewn") : QString())
                                   .arg(descending ? QStringLiteral(", descending") : QString())));
            }
    }
}

QTEST_MAIN(TestColumnSort)
#include "test_columnsort.moc"
