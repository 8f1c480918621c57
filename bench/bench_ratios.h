// Benchmarks that compare two ways of doing the same work print the ratio of their times at the end
// of the run, so the ratio comes from one run on one machine state.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvbench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.iterations > 0) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints time(a) / time(b) for each pair.
    void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs) const {
        for (auto& [a, b] : pairs) {
            auto ia = times_.find(a), ib = times_.find(b);
            if (ia == times_.end() || ib == times_.end() || ib->second <= 0) continue;
            std::printf("ratio %s / %s = %.2f\n", a.c_str(), b.c_str(), ia->second / ib->second);
        }
    }

    // The adjusted real time of a benchmark in its own unit; 0 when it did not run.
    double Time(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace kvbench
