#include "ratio_reporter.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"BufferSwitch64x64", "CopyAndClearFloor64x64"},
                            {"SetPlayBuffer", "AllocateAndCopy"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
