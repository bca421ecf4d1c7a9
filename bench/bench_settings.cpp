// The viewer's start-up reads of a 1 MB settings file holding 1001 media
// limits, key by key as it does them, beside one plain read of the same file.
// "Settled" is a file last written long before; "Fresh" one written just
// before the reads, whose stamp alone cannot vouch for its bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ratio.h"
#include "support/testfiles.h"
#include "util/inifile.h"

using namespace qnlv;

namespace {

constexpr int kLimiters = 1001;

std::string settingsText()
{
    std::string text = "[QNLV]\nLastDirectory=/home/me/music/\n";
    for (int n = 0; n < kLimiters; ++n)
        text +=
            "Limiter" + std::to_string(n) + "=" + std::string(1000, 'a' + n % 26) + ";650;M;4440\n";
    text += "DefaultLimiter=3\n";
    return text;
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
    std::fclose(f);
}

const std::filesystem::path& settingsFile()
{
    static test::TempDir dir;
    static std::filesystem::path path;
    if (!path.empty()) return path;
    path = dir / "lyrathen.ini";
    writeFile(path, settingsText());
    // Let the file's times fall behind, as those of a settings file do.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    return path;
}

void readAsTheViewer(const TBINIFile& ini, benchmark::State& state)
{
    int count = 0;
    for (int n = 0; n <= 1000; ++n) {
        if (ini.ReadString("QNLV", "Limiter" + std::to_string(n), "").empty()) break;
        ++count;
    }
    benchmark::DoNotOptimize(ini.ReadInteger("QNLV", "DefaultLimiter", 0));
    if (count != kLimiters) state.SkipWithError("limits missing");
}

void BM_PlainRead(benchmark::State& state)
{
    const auto& path = settingsFile();
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string all;
        while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), f))
            all.append(buffer.data(), got);
        std::fclose(f);
        benchmark::DoNotOptimize(all.data());
    }
}

void BM_ReadLimitersSettled(benchmark::State& state)
{
    const auto& path = settingsFile();
    for (auto _ : state) {
        const TBINIFile ini(path);
        readAsTheViewer(ini, state);
    }
}

void BM_ReadLimitersFresh(benchmark::State& state)
{
    const auto& path = settingsFile();
    const std::string text = settingsText();
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(path, text);
        state.ResumeTiming();
        const TBINIFile ini(path);
        readAsTheViewer(ini, state);
    }
}

} // namespace

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLimitersSettled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLimitersFresh)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return qnlv::bench::runWithRatios(
        argc, argv,
        {{"BM_ReadLimitersSettled", "BM_PlainRead"}, {"BM_ReadLimitersFresh", "BM_PlainRead"}});
}
