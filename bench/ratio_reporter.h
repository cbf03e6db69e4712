// Prints each benchmark and, at the end, the ratios of named pairs measured in the same run:
// of two benchmarks, from their medians when the run has repetitions, and of two counters of
// one benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        std::string measured, floor;
    };
    struct CounterPair {
        std::string benchmark, measured, floor;
    };

    // Benchmark pairs (measured, floor): measured / floor by their real time per iteration.
    RatioReporter(std::vector<Pair> pairs, std::vector<CounterPair> counterPairs)
        : pairs_(std::move(pairs)), counterPairs_(std::move(counterPairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // A benchmark run with several arguments is one name per argument ("Name/4096").
            const std::string name = r.run_name.args.empty()
                                         ? r.run_name.function_name
                                         : r.run_name.function_name + "/" + r.run_name.args;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians_[name] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Iteration)
                singles_[name] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Iteration)
                for (const auto& [counter, value] : r.counters)
                    counters_[name][counter] = value.value;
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
        for (const auto& [benchmark, measured, floor] : counterPairs_) {
            auto c = counters_.find(benchmark);
            if (c == counters_.end() || !c->second.count(measured) || !c->second.count(floor))
                continue;
            std::printf("ratio %s %s / %s = %.2f\n", benchmark.c_str(), measured.c_str(),
                        floor.c_str(), c->second[measured] / c->second[floor]);
        }
    }

private:
    const double* time(const std::string& name) const {
        auto m = medians_.find(name);
        if (m != medians_.end()) return &m->second;
        auto s = singles_.find(name);
        return s != singles_.end() ? &s->second : nullptr;
    }

    std::vector<Pair> pairs_;
    std::vector<CounterPair> counterPairs_;
    std::map<std::string, double> medians_, singles_;
    std::map<std::string, std::map<std::string, double>> counters_;
};
