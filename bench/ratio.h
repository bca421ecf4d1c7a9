#pragma once

// A console reporter that, after the run, prints each subject's time as a
// ratio to its baseline measured in the same run, e.g.
//   ratio BM_ReadDatafile/1000000 : BM_RawRead/1000000 = 1.21x

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace qnlv::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Pairs of name prefixes: subject, baseline. Arguments after "/" match.
    // useCpuTime: compare the time the process itself spent, which holds up on
    // a machine that other work keeps busy.
    // counters: pairs of a subject (as in pairs) and a user counter whose
    // ratio is printed too for that subject, e.g. a peak memory.
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs,
                           bool useCpuTime = false,
                           std::vector<std::pair<std::string, std::string>> counters = {})
        : m_pairs(std::move(pairs)), m_useCpuTime(useCpuTime), m_counters(std::move(counters))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median stands for the benchmark; it
        // comes after the repetitions and so replaces the last of them.
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            const double time = m_useCpuTime ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
            std::string name;
            if (r.run_type == Run::RT_Iteration)
                name = r.benchmark_name();
            else if (r.aggregate_name == "median")
                name = r.run_name.str();
            else
                continue;
            m_times[name] = time;
            for (const auto& counter : r.counters)
                m_counterValues[name][counter.first] = counter.second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [subject, baseline] : m_pairs) {
            for (const auto& [name, time] : m_times) {
                if (name.rfind(subject + "/", 0) != 0 && name != subject) continue;
                const std::string args = name.substr(subject.size());
                const auto base = m_times.find(baseline + args);
                if (base == m_times.end() || base->second <= 0) continue;
                std::printf("ratio %s : %s = %.2fx%s\n", name.c_str(), base->first.c_str(),
                            time / base->second, m_useCpuTime ? " (CPU time)" : "");
                for (const auto& [counterSubject, counter] : m_counters) {
                    if (counterSubject != subject) continue;
                    const double a = m_counterValues[name][counter];
                    const double b = m_counterValues[base->first][counter];
                    if (a > 0 && b > 0)
                        std::printf("ratio %s : %s %s = %.2fx\n", name.c_str(), base->first.c_str(),
                                    counter.c_str(), a / b);
                }
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::map<std::string, double> m_times;
    bool m_useCpuTime;
    std::vector<std::pair<std::string, std::string>> m_counters;
    std::map<std::string, std::map<std::string, double>> m_counterValues;
};

// Bytes of memory the process has resident right now (Linux); 0 where unknown.
inline double residentBytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    const bool ok = std::fscanf(f, "%llu %llu", &size, &resident) == 2;
    std::fclose(f);
#if __has_include(<unistd.h>)
    const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
#else
    const double page = 4096;
#endif
    return ok ? static_cast<double>(resident) * page : 0;
}

// Bytes the allocator holds right now (glibc); 0 where unknown.
inline double heapInUse()
{
#if defined(__GLIBC__)
    const auto mi = mallinfo2();
    return static_cast<double>(mi.uordblks + mi.hblkhd);
#else
    return 0;
#endif
}

inline int runWithRatios(int argc, char** argv,
                         std::vector<std::pair<std::string, std::string>> pairs,
                         bool useCpuTime = false,
                         std::vector<std::pair<std::string, std::string>> counters = {})
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(pairs), useCpuTime, std::move(counters));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace qnlv::bench
