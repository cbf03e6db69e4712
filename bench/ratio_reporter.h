// Prints each benchmark and, at the end, the ratios of named pairs measured in the same run,
// from the medians when the run has repetitions.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // (measured, floor): reports measured / floor by their real time per iteration.
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
        : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians_[name] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Iteration)
                singles_[name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [measured, floor] : pairs_) {
            const double* a = time(measured);
            const double* b = time(floor);
            if (a && b) std::printf("ratio %s / %s = %.2f\n", measured.c_str(), floor.c_str(), *a / *b);
        }
    }

private:
    const double* time(const std::string& name) const {
        auto m = medians_.find(name);
        if (m != medians_.end()) return &m->second;
        auto s = singles_.find(name);
        return s != singles_.end() ? &s->second : nullptr;
    }

    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, double> medians_, singles_;
};
