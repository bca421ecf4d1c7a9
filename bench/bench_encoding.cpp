// Record texts in other code pages, beside Windows-1252 in the same run:
// folding 200,000 texts of 30 bytes for the search index (a single-byte page
// through its own table, a double-byte one through iconv and UTF-8), reading
// them as UTF-8 for display, and guessing the code page of the lot. Then whole
// catalogues of 1,000,000 entries whose texts are in each encoding: reading
// them, making the viewer's search index, a word query through it and the
// same query entry by entry, as the command line runs it.
#include <benchmark/benchmark.h>

#include "benchdata.h"
#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "find/fold.h"
#include "find/query.h"
#include "find/searchindex.h"
#include "ratio.h"
#include "util/encodingguess.h"
#include "util/textencoding.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace qnlv;

namespace {

// Each benchmark iteration walks all 200,000 texts of its code page.
constexpr int kTexts = 200000;

// Titles of 30 bytes in the given page, cut at a character boundary.
std::vector<std::string> makeTexts(TTextEncoding e, const char* utf8)
{
    // The title is converted to the page once. Each text is then the index, a space and those
    // bytes, cut to the length fitToCapacity allows within 30 bytes. For Windows-932, a
    // double-byte character that would straddle the limit is dropped whole.
    const std::string bytes = fromUtf8(e, utf8).text;
    std::vector<std::string> texts;
    texts.reserve(kTexts);
    for (int i = 0; i < kTexts; ++i) {
        // Appended, not added up: GCC 12 warns of an overlap that adding
        // strings cannot make.
        std::string t = std::to_string(i);
        t.append(" ").append(bytes);
        t.resize(fitToCapacity(e, t, 30));
        texts.push_back(std::move(t));
    }
    return texts;
}

// Windows-1252 is the baseline that the Cyrillic and Japanese results are divided by in main.
const TTextEncoding kWestern(TEncodingId::Windows1252);
const TTextEncoding kCyrillic(TEncodingId::Windows1251);
const TTextEncoding kJapanese(TEncodingId::Windows932);

// All three function-local sets are built on the first call, whatever e is, because control passes
// each declaration in turn. Any encoding other than Western and Cyrillic gets the Japanese set.
const std::vector<std::string>& texts(TTextEncoding e)
{
    static const auto western = makeTexts(kWestern, "Édith Piaf – Non, je ne regrette rien");
    static const auto cyrillic = makeTexts(kCyrillic, "Алла Пугачёва – Миллион алых роз");
    static const auto japanese = makeTexts(kJapanese, "坂本九 上を向いて歩こう すき焼き");
    return e == kWestern ? western : e == kCyrillic ? cyrillic : japanese;
}

void fold(benchmark::State& state, TTextEncoding e)
{
    const auto& all = texts(e);
    // One scratch buffer sized for 30 input bytes at the most bytes a byte can fold to, reused for
    // every text. The sizes foldRecordInto returns are summed so the work cannot be optimized
    // away.
    std::string room(30 * find::kMaxFoldedPerByte, '\0');
    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string& t : all) total += find::foldRecordInto(e, t, room.data());
        benchmark::DoNotOptimize(total);
    }
}

void read(benchmark::State& state, TTextEncoding e)
{
    const auto& all = texts(e);
    for (auto _ : state) {
        std::size_t total = 0;
        // Summing the converted sizes keeps each conversion's result in use.
        for (const std::string& t : all) total += toUtf8(e, t).text.size();
        benchmark::DoNotOptimize(total);
    }
}

void BM_FoldWestern(benchmark::State& s)
{
    fold(s, kWestern);
}
void BM_FoldCyrillic(benchmark::State& s)
{
    fold(s, kCyrillic);
}
void BM_FoldJapanese(benchmark::State& s)
{
    fold(s, kJapanese);
}
void BM_ReadWestern(benchmark::State& s)
{
    read(s, kWestern);
}
void BM_ReadCyrillic(benchmark::State& s)
{
    read(s, kCyrillic);
}
void BM_ReadJapanese(benchmark::State& s)
{
    read(s, kJapanese);
}

// Guesses over all 200,000 Cyrillic texts with Windows-1252 as the second argument, keeping only
// the best guess.
void BM_GuessCyrillic(benchmark::State& state)
{
    const auto& all = texts(kCyrillic);
    // The views point into the static text sets, which outlive the benchmark.
    const std::vector<std::string_view> views(all.begin(), all.end());
    for (auto _ : state) benchmark::DoNotOptimize(guessEncoding(views, kWestern).best);
}

// --- Whole catalogues ---------------------------------------------------------

constexpr int kEntries = 1000000;
// The UTF-8 catalogues of the Latin and Cyrillic texts are measured against their code-page twins.
const TTextEncoding kUtf8(TEncodingId::Utf8);

struct TTexts {
    const char* artist;
    const char* title;
    const char* album;
};

// Texts of the kind a collection in that script holds, every entry with
// letters beyond ASCII.
enum class TScript { Latin, Cyrillic, Japanese };

// The same catalogue in UTF-8 and in its code page tells what the encoding
// costs; the scripts differ in how many bytes their letters fold to.
struct TCatalogueKind {
    TTextEncoding encoding;
    TScript script;
};

// Any script other than Latin and Japanese gets the Cyrillic texts.
TTexts textsFor(TScript script)
{
    if (script == TScript::Latin)
        return {"Édith Piaf", "Non, je ne regrette rien", "Les Années Pathé"};
    if (script == TScript::Japanese) return {"坂本九", "上を向いて歩こう", "九ちゃん"};
    return {"Алла Пугачёва", "Миллион алых роз", "Женщина, которая поёт"};
}

// Script takes only 0 to 2, so multiplying the encoding id by 4 keeps keys of different pairs
// apart. For example, an id of 2 with Cyrillic (1) gives 9.
int keyOf(TCatalogueKind k)
{
    return static_cast<int>(k.encoding.id()) * 4 + static_cast<int>(k.script);
}

// Each kind's file is written once per process and remembered by key. An empty path in the map
// marks a kind not yet made, and the key also names the file.
std::filesystem::path catalogueIn(TCatalogueKind kind)
{
    static std::map<int, std::filesystem::path> made;
    auto& path = made[keyOf(kind)];
    if (!path.empty()) return path;
    const TTextEncoding e = kind.encoding;
    path = bench::benchDir() / ("texts-" + std::to_string(keyOf(kind)) + ".m3d");
    const TTexts t = textsFor(kind.script);
    TMPEGAudioList list;
    for (int i = 0; i < kEntries; ++i) {
        // When i is a multiple of 7 the entry goes on CD2, otherwise on CD1, so one entry in seven
        // is on CD2.
        TMPEGAudioRecord r = test::sampleRecord(i, i % 7 ? "CD1" : "CD2");
        // Every text ends in a space and i % 1000, so entry 1999 ends in " 999". The number in
        // kWordQuery matches on that suffix.
        std::string n = " ";
        n.append(std::to_string(i % 1000));
        // Each field gets its text converted to the catalogue's encoding, then cut at a character
        // boundary to the field's Capacity.
        auto put = [&](auto& field, const char* utf8) {
            std::string text(utf8);
            text.append(n);
            const std::string bytes = fromUtf8(e, text).text;
            field.assign(bytes.substr(0, fitToCapacity(e, bytes, field.Capacity)));
        };
        put(r.Artist, t.artist);
        put(r.Title, t.title);
        put(r.Album, t.album);
        list.Add(r);
    }
    // Written with appIdFor(e) for the catalogue's encoding. The run aborts on failure because
    // every catalogue benchmark reads this file.
    if (list.WriteDatafile(path, false, false, false, false, appIdFor(e), 1, 0,
                           makeOwnerBlock({})) != 0)
        std::abort();
    return path;
}

void readCatalogue(benchmark::State& state, TCatalogueKind e)
{
    // The first call for a kind writes its million-entry file here, before the timed loop.
    const auto path = catalogueIn(e);
    for (auto _ : state) {
        TMPEGAudioList list;
        TDatafileHeader h;
        if (list.ReadDatafile(path, h) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(list.Count());
    }
}

// The index is declared after the list, so it is destroyed first. checks holds one byte per entry
// and is passed to select.
struct TLoaded {
    TMPEGAudioList list;
    std::vector<std::uint8_t> checks;
    std::unique_ptr<find::TSearchIndex> index;
};

// One catalogue in memory at a time: four of a million would not fit beside
// each other on a small machine.
TLoaded& loaded(TCatalogueKind kind)
{
    // Only one catalogue is ever held. reset() frees the previous one before the next is made, so
    // two never sit in memory together.
    static std::unique_ptr<TLoaded> current;
    static int currentId = -1;
    if (current && currentId == keyOf(kind)) return *current;
    current.reset();
    current = std::make_unique<TLoaded>();
    currentId = keyOf(kind);
    const TTextEncoding e = kind.encoding;
    current->list.DefaultArtist.assign("Unknown Artist");
    current->list.DefaultTitle.assign("Unknown Title");
    TDatafileHeader h;
    if (current->list.ReadDatafile(catalogueIn(kind), h) != 0) std::abort();
    const auto items = current->list.items();
    // Built and extended once here, outside any timed loop, so queryIndexed finds a ready index.
    current->index = std::make_unique<find::TSearchIndex>(
        std::vector<const TMPEGAudio*>(items.begin(), items.end()), e);
    current->index->extend();
    current->checks.assign(items.size(), 0);
    return *current;
}

void buildIndex(benchmark::State& state, TCatalogueKind kind)
{
    const TTextEncoding e = kind.encoding;
    // loaded() reads the catalogue outside the timing. Each iteration then builds and extends a
    // fresh index over the same items.
    const auto items = loaded(kind).list.items();
    for (auto _ : state) {
        find::TSearchIndex index(std::vector<const TMPEGAudio*>(items.begin(), items.end()), e);
        index.extend();
        benchmark::DoNotOptimize(index.size());
    }
}

// A number that entry 999 of each thousand holds and a word none holds:
// the query reads every text.
constexpr const char* kWordQuery = "999 harbour";

void queryIndexed(benchmark::State& state, TCatalogueKind kind)
{
    TLoaded& m = loaded(kind);
    // The query is compiled once, for the catalogue's own encoding, outside the loop.
    const find::TCompiled c = find::compileQuery(kWordQuery, kind.encoding);
    for (auto _ : state) {
        // The entries select marks with 1 are counted so the result stays in use.
        const auto selected = m.index->select(c.query, m.checks, {});
        benchmark::DoNotOptimize(std::count(selected->begin(), selected->end(), 1));
    }
}

void queryEachEntry(benchmark::State& state, TCatalogueKind kind)
{
    TLoaded& m = loaded(kind);
    const find::TCompiled c = find::compileQuery(kWordQuery, kind.encoding);
    for (auto _ : state) {
        std::size_t hits = 0;
        // The same compiled query, tested on each entry in turn with no index.
        for (const TMPEGAudio* item : m.list.items()) hits += c.query.matches(*item);
        benchmark::DoNotOptimize(hits);
    }
}

// Five benchmarks per function: Latin in Windows-1252 and in UTF-8, Cyrillic in Windows-1251 and
// in UTF-8, and Japanese in Windows-932 only.
#define QNLV_PER_ENCODING(fn, name)                                                                \
    void BM_##name##Western(benchmark::State& s)                                                   \
    {                                                                                              \
        fn(s, {kWestern, TScript::Latin});                                                         \
    }                                                                                              \
    void BM_##name##WesternUtf8(benchmark::State& s)                                               \
    {                                                                                              \
        fn(s, {kUtf8, TScript::Latin});                                                            \
    }                                                                                              \
    void BM_##name##Cyrillic(benchmark::State& s)                                                  \
    {                                                                                              \
        fn(s, {kCyrillic, TScript::Cyrillic});                                                     \
    }                                                                                              \
    void BM_##name##CyrillicUtf8(benchmark::State& s)                                              \
    {                                                                                              \
        fn(s, {kUtf8, TScript::Cyrillic});                                                         \
    }                                                                                              \
    void BM_##name##Japanese(benchmark::State& s)                                                  \
    {                                                                                              \
        fn(s, {kJapanese, TScript::Japanese});                                                     \
    }

QNLV_PER_ENCODING(readCatalogue, ReadCatalogue)
QNLV_PER_ENCODING(buildIndex, BuildIndex)
QNLV_PER_ENCODING(queryIndexed, QueryIndexed)
QNLV_PER_ENCODING(queryEachEntry, QueryEachEntry)

} // namespace

// Each of the five registrations runs for at least one second.
#define QNLV_REGISTER_PER_ENCODING(name)                                                           \
    BENCHMARK(BM_##name##Western)->Unit(benchmark::kMillisecond)->MinTime(1);                      \
    BENCHMARK(BM_##name##WesternUtf8)->Unit(benchmark::kMillisecond)->MinTime(1);                  \
    BENCHMARK(BM_##name##Cyrillic)->Unit(benchmark::kMillisecond)->MinTime(1);                     \
    BENCHMARK(BM_##name##CyrillicUtf8)->Unit(benchmark::kMillisecond)->MinTime(1);                 \
    BENCHMARK(BM_##name##Japanese)->Unit(benchmark::kMillisecond)->MinTime(1);

QNLV_REGISTER_PER_ENCODING(ReadCatalogue)
QNLV_REGISTER_PER_ENCODING(BuildIndex)
QNLV_REGISTER_PER_ENCODING(QueryIndexed)
QNLV_REGISTER_PER_ENCODING(QueryEachEntry)

BENCHMARK(BM_FoldWestern)->Unit(benchmark::kMillisecond);
// The text-level benchmarks keep the library's default minimum time.
BENCHMARK(BM_FoldCyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldJapanese)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWestern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJapanese)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuessCyrillic)->Unit(benchmark::kMillisecond);

// Each pair compares a page with the Western baseline, or a UTF-8 catalogue with its code-page
// twin. Guessing is compared with reading the same Cyrillic texts.
int main(int argc, char** argv)
{
    return qnlv::bench::runWithRatios(
        argc, argv,
        {{"BM_FoldCyrillic", "BM_FoldWestern"},
         {"BM_FoldJapanese", "BM_FoldWestern"},
         {"BM_ReadCyrillic", "BM_ReadWestern"},
         {"BM_ReadJapanese", "BM_ReadWestern"},
         {"BM_GuessCyrillic", "BM_ReadCyrillic"},
         {"BM_ReadCatalogueWesternUtf8", "BM_ReadCatalogueWestern"},
         {"BM_ReadCatalogueCyrillic", "BM_ReadCatalogueWestern"},
         {"BM_ReadCatalogueCyrillicUtf8", "BM_ReadCatalogueCyrillic"},
         {"BM_ReadCatalogueJapanese", "BM_ReadCatalogueWestern"},
         {"BM_BuildIndexWesternUtf8", "BM_BuildIndexWestern"},
         {"BM_BuildIndexCyrillic", "BM_BuildIndexWestern"},
         {"BM_BuildIndexCyrillicUtf8", "BM_BuildIndexCyrillic"},
         {"BM_BuildIndexJapanese", "BM_BuildIndexWestern"},
         {"BM_QueryIndexedWesternUtf8", "BM_QueryIndexedWestern"},
         {"BM_QueryIndexedCyrillic", "BM_QueryIndexedWestern"},
         {"BM_QueryIndexedCyrillicUtf8", "BM_QueryIndexedCyrillic"},
         {"BM_QueryIndexedJapanese", "BM_QueryIndexedWestern"},
         {"BM_QueryEachEntryWesternUtf8", "BM_QueryEachEntryWestern"},
         {"BM_QueryEachEntryCyrillic", "BM_QueryEachEntryWestern"},
         {"BM_QueryEachEntryCyrillicUtf8", "BM_QueryEachEntryCyrillic"},
         {"BM_QueryEachEntryJapanese", "BM_QueryEachEntryWestern"}},
        true);
}
