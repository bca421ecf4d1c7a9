// Record texts in other code pages, beside Windows-1252 in the same run:
// folding 200,000 texts of 30 bytes for the search index (a single-byte page
// through its own table, a double-byte one through iconv and UTF-8), reading
// them as UTF-8 for display, and guessing the code page of the lot.
#include <benchmark/benchmark.h>

#include "find/fold.h"
#include "ratio.h"
#include "util/encodingguess.h"
#include "util/textencoding.h"

#include <string>
#include <vector>

using namespace qnlv;

namespace {

constexpr int kTexts = 200000;

// Titles of 30 bytes in the given page, cut at a character boundary.
std::vector<std::string> makeTexts(TTextEncoding e, const char* utf8)
{
    const std::string bytes = fromUtf8(e, utf8).text;
    std::vector<std::string> texts;
    texts.reserve(kTexts);
    for (int i = 0; i < kTexts; ++i) {
        std::string t = std::to_string(i) + " " + bytes;
        t.resize(fitToCapacity(e, t, 30));
        texts.push_back(std::move(t));
    }
    return texts;
}

const TTextEncoding kWestern(TEncodingId::Windows1252);
const TTextEncoding kCyrillic(TEncodingId::Windows1251);
const TTextEncoding kJapanese(TEncodingId::Windows932);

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

void BM_GuessCyrillic(benchmark::State& state)
{
    const auto& all = texts(kCyrillic);
    const std::vector<std::string_view> views(all.begin(), all.end());
    for (auto _ : state) benchmark::DoNotOptimize(guessEncoding(views, kWestern).best);
}

} // namespace

BENCHMARK(BM_FoldWestern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldCyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldJapanese)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWestern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJapanese)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuessCyrillic)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return qnlv::bench::runWithRatios(argc, argv,
                                      {{"BM_FoldCyrillic", "BM_FoldWestern"},
                                       {"BM_FoldJapanese", "BM_FoldWestern"},
                                       {"BM_ReadCyrillic", "BM_ReadWestern"},
                                       {"BM_ReadJapanese", "BM_ReadWestern"},
                                       {"BM_GuessCyrillic", "BM_ReadCyrillic"}},
                                      true);
}
