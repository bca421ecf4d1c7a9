// Sorting and expanding 1,000,000 catalogue entries beside std::stable_sort of
// the same number of precomputed key strings. Argument: the template's index.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "catalogue/audiolist.h"
#include "macros/macrodefs.h"
#include "ratio.h"
#include "support/testfiles.h"

using namespace qnlv;

namespace {

// Each benchmark reports this many items per iteration, so entries() must build exactly this many.
constexpr int kItems = 1000000;
// Indexed by the benchmark argument: BM_StableSortKeys runs indices 0 to 2, BM_SortByTemplate 0
// and 1, and BM_ExpandTemplate only 2.
const char* const kTemplates[] = {"%VL%", "%A%%T%", "%A% - %T% (%DF%)"};

// Entries on 250 discs by 5,000 artists, in random order; the first four
// Reserved bytes hold a random number that the shuffle sorts by.
TMPEGAudioList& entries()
{
    // Built once per process; a non-empty list is returned as it stands, in whatever order the
    // last sort left it.
    static TMPEGAudioList list;
    if (list.Count()) return list;
    // The fixed seed gives the same random draws on every run.
    std::mt19937 random(42);
    for (int n = 0; n < kItems; ++n) {
        TMPEGAudioRecord r = test::sampleRecord(n, "CD" + std::to_string(random() % 250 + 1));
        r.Artist.assign("Artist " + std::to_string(random() % 5000));
        const auto shuffle = static_cast<std::uint32_t>(random());
        // The draw's bytes go in as they lie in memory, so shuffle's memcmp orders them bytewise
        // rather than as numbers; the resulting order is still fixed and random.
        std::memcpy(r.Reserved, &shuffle, sizeof shuffle);
        list.Add(r);
    }
    return list;
}

void shuffle(TMPEGAudioList& list)
{
    list.SortMode = 2;
    // The hook is cleared after sorting so it does not stay set for later sorts.
    list.OnSortCompare = [](const TMPEGAudio& a, const TMPEGAudio& b) {
        return std::memcmp(a.Record.Reserved, b.Record.Reserved, 4);
    };
    list.Sort();
    list.OnSortCompare = nullptr;
}

const char* templateOf(const benchmark::State& state)
{
    return kTemplates[state.range(0)];
}

void BM_StableSortKeys(benchmark::State& state)
{
    TMPEGAudioList& list = entries();
    // Keys are expanded in the shuffled order, so std::stable_sort starts from the same order the
    // list's own sort does.
    shuffle(list);
    std::vector<std::string> keys;
    keys.reserve(kItems);
    for (const TMPEGAudio* item : list.items())
        keys.push_back(ExpandMacros(item, templateOf(state)));
    for (auto _ : state) {
        // The copy is made while timing is paused, so only the sort is timed and each iteration
        // sorts unsorted keys afresh.
        state.PauseTiming();
        std::vector<std::string> work = keys;
        state.ResumeTiming();
        std::stable_sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_SortByTemplate(benchmark::State& state)
{
    TMPEGAudioList& list = entries();
    for (auto _ : state) {
        state.PauseTiming();
        // Runs while timing is paused, so each timed Sort starts from the same order.
        shuffle(list);
        list.SortMode = 1;
        list.SortTemplate = templateOf(state);
        state.ResumeTiming();
        list.Sort();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_ExpandTemplate(benchmark::State& state)
{
    const TMPEGAudioList& list = entries();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const TMPEGAudio* item : list.items()) {
            const std::string text = ExpandMacros(item, templateOf(state));
            bytes += text.size();
        }
    }
    // Summing the sizes and passing them here keeps the expansions from being dropped as unused.
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kItems);
}

} // namespace

BENCHMARK(BM_StableSortKeys)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK(BM_SortByTemplate)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK(BM_ExpandTemplate)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

int main(int argc, char** argv)
{
    return qnlv::bench::runWithRatios(
        argc, argv,
        {{"BM_SortByTemplate", "BM_StableSortKeys"}, {"BM_ExpandTemplate", "BM_StableSortKeys"}});
}
