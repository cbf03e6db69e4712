// A driver whose thread stays inside the buffer switch past the stop, in process against the
// real DLL: the capture's buffers are kept alive (the held switch may still write them), the
// tool says so, and the take ends as a failure with its frames kept beside the target.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "stream/capture_stream.h"

using namespace cli;
using namespace clitest;

namespace {

class StuckDriver : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(StuckDriver, KeepsTheCaptureBuffersAndSaysSo) {
    const std::string target = tempPath("stuck"), partial = tempPath("stuck.partial");
    std::remove(target.c_str());
    std::remove(partial.c_str());
    const int64_t keptBefore = keptCaptureBuffers();
    SteppedClock clock;
    // Every period from the fifth on holds inside the switch, past the stop's wait.
    CliRun r = runWith(clock, {"record", "CLI Stuck", target, "--seconds", "1", "--channels", "0"}, GetParam());
    EXPECT_EQ(r.status, kExitFailed) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "the driver stopped switching buffers")) << r.err;
    EXPECT_TRUE(contains(r.err, "warning: the driver still captures into input 0 after capture was stopped")) << r.err;
    EXPECT_TRUE(contains(r.err, "recorded before the failure are in " + partial)) << r.err;
    // Both blocks of the one input: the one filling and the one queued (or re-armed next).
    EXPECT_EQ(keptCaptureBuffers() - keptBefore, 2);
    EXPECT_FALSE(exists(target));
    const std::vector<double> recorded = readWav(partial);
    // Queued capture keeps the four periods; re-armed capture those that surely ran.
    EXPECT_GE(recorded.size(), 3u * 64) << r.err;
    EXPECT_LE(recorded.size(), 4u * 64) << r.err;
    EXPECT_EQ(recorded, inputPattern(0, *sampleFormat(16), recorded.size()));
    std::remove(partial.c_str());
    // The held thread went when the tool released the driver; the next take runs.
    EXPECT_EQ(device().liveDevices(), 0);
    r = run({"record", "CLI Width2", target, "--seconds", "0.01", "--channels", "0"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::remove(target.c_str());
}

INSTANTIATE_TEST_SUITE_P(Both, StuckDriver,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"QueueCaptureBuffer", "GetCaptureProgress",
                                                                    "GetCaptureOverrun"}));

}  // namespace
