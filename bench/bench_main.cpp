// The benchmarks, by default repeated in random interleaving so that the pairs compared share
// the machine's conditions; the ratios come from the medians.
#include <string>
#include <vector>

#include "ratio_reporter.h"

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=9";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!given) {
        args.push_back(repetitions.data());
        args.push_back(interleave.data());
        args.push_back(aggregates.data());
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter({{"BufferSwitch64x64", "CopyAndClearFloor64x64"},
                            {"SwitchAfterHandOver64x64", "FloorAfterHandOver64x64"},
                            {"SwitchWithTakeOver64x64", "FloorWithTakeOver64x64"},
                            {"SwitchWhereCopiesEnd64x64", "FloorWhereCopiesEnd64x64"},
                            {"SetPlayBuffer/4096", "AllocateAndCopy/4096"},
                            {"ReplacePendingCopy/1048576", "AllocateAndCopy/1048576"}},
                           {{"BufferSwitch2x2At32Frames", "switch_ns", "floor_ns"},
                            {"ExportsAfterCopiesEnd1KiB", "poll_ns", "idle_poll_ns"},
                            {"ExportsAfterCopiesEnd64KiB", "poll_ns", "idle_poll_ns"},
                            {"ExportsAfterCopiesEnd1MiB", "poll_ns", "idle_poll_ns"},
                            {"ExportsAfterCopiesEnd8MiB", "poll_ns", "idle_poll_ns"},
                            {"ExportsAfterCopiesEnd1KiB", "handover_ns", "floor_ns"},
                            {"ExportsAfterCopiesEnd64KiB", "handover_ns", "floor_ns"},
                            {"ExportsAfterCopiesEnd1MiB", "handover_ns", "floor_ns"},
                            {"ExportsAfterCopiesEnd8MiB", "handover_ns", "floor_ns"},
                            {"SwitchUnderLoad64x64", "switch_p50_ns", "floor_p50_ns"},
                            {"SwitchUnderLoad64x64", "switch_p999_ns", "floor_p999_ns"},
                            {"SwitchUnderLoad64x64", "switch_max_ns", "floor_max_ns"},
                            {"SwitchUnderLoad64x64", "switch_p50_ns", "contended_p50_ns"},
                            {"SwitchUnderLoad64x64", "switch_p999_ns", "contended_p999_ns"},
                            {"SwitchUnderLoad64x64", "switch_max_ns", "contended_max_ns"},
                            {"SwitchUnderLoadLongCopies64x64", "switch_p50_ns", "floor_p50_ns"},
                            {"SwitchUnderLoadLongCopies64x64", "switch_p50_ns",
                             "contended_p50_ns"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
