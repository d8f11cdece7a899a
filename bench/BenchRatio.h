// A console reporter that keeps each run's time per iteration, so that a benchmark program can
// print how its subject compares with the peer it was run beside.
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
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime() * MultiplierFor(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints subject time / peer time when both ran.
    void PrintRatio(const std::string& subject, const std::string& peer) const {
        const auto a = m_times.find(subject);
        const auto b = m_times.find(peer);
        if (a != m_times.end() && b != m_times.end() && b->second > 0)
            std::printf("ratio %s / %s = %.2f\n", subject.c_str(), peer.c_str(), a->second / b->second);
    }

private:
    static double MultiplierFor(benchmark::TimeUnit unit) {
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
};
