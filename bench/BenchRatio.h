// The console reporter every benchmark program uses to set each of ours against its peer: it
// keeps every run's time and prints the ratios (ours / peer, below 1 when ours is faster). Beside
// the ratio of wall times it gives the ratio of the measuring thread's CPU times: on a loaded
// machine a single-threaded kernel's wall time counts the time others held the core.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred) {
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime() * SecondsPer(run.time_unit);
                // A run timed by the wall clock or by hand does its work off the measuring thread.
                if (run.run_name.time_type.empty())
                    m_cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime() * SecondsPer(run.time_unit);
            }
        ConsoleReporter::ReportRuns(runs);
    }

    // One named pair.
    void PrintRatio(const std::string& subject, const std::string& peer) const {
        const auto a = m_times.find(subject);
        const auto b = m_times.find(peer);
        if (a == m_times.end() || b == m_times.end() || b->second <= 0)
            return;
        const auto cpuA = m_cpuTimes.find(subject);
        const auto cpuB = m_cpuTimes.find(peer);
        if (cpuA != m_cpuTimes.end() && cpuB != m_cpuTimes.end() && cpuB->second > 0)
            std::printf("ratio %s / %s = %.2f (CPU time %.2f)\n", subject.c_str(), peer.c_str(),
                        a->second / b->second, cpuA->second / cpuB->second);
        else
            std::printf("ratio %s / %s = %.2f\n", subject.c_str(), peer.c_str(), a->second / b->second);
    }

    // Every benchmark named X_Ours... against its twin X_Peer... (the same arguments).
    void PrintPairs() const {
        for (const auto& [name, time] : m_times) {
            size_t at = name.find("_Ours");
            if (at != std::string::npos)
                PrintRatio(name.c_str(), (name.substr(0, at) + "_Peer" + name.substr(at + 5)).c_str());
        }
    }

private:
    static double SecondsPer(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond:
                return 1e-9;
            case benchmark::kMicrosecond:
                return 1e-6;
            case benchmark::kMillisecond:
                return 1e-3;
            default:
                return 1;
        }
    }

    std::map<std::string, double> m_times;
    std::map<std::string, double> m_cpuTimes;
};

// The whole main of a program whose pairs follow the X_Ours / X_Peer naming; atEnd (when given)
// runs after the ratios are printed, for state that must go before the program ends.
inline int BenchRunWithRatios(int argc, char** argv, void (*atEnd)() = nullptr) {
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintPairs();
    std::fflush(stdout);
    if (atEnd)
        atEnd();
    benchmark::Shutdown();
    return 0;
}
