// A capture that goes before its start leaves no port armed, in process against the real DLL:
// armed, then given up (as a command does when a later step fails), its buffers freed; a
// later start finds nothing to write into.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "driver/driver_session.h"
#include "driver/library.h"
#include "stream/capture_sinks.h"
#include "stream/capture_stream.h"

using namespace cli;
using namespace clitest;

namespace {

class Disarm : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Disarm, CaptureGivenUpBeforeTheStart) {
    Library library;
    std::string error;
    ASSERT_TRUE(library.load(defaultLibraryPath(), GetParam(), error)) << error;
    SteppedClock clock;
    std::ostringstream out, err;
    Report report;
    Context ctx{library.api(), out, err, false, clock, nullptr, report};
    DriverSession session(ctx);
    const int64_t keptBefore = keptCaptureBuffers();  // a stuck driver's, of an earlier test
    ASSERT_TRUE(session.open("CLI Width2"));
    ASSERT_TRUE(session.prepare());
    {
        DriverProgress progress(ctx, 48000, 64);
        MemorySink sink({*sampleFormat(16), *sampleFormat(0)});
        std::unique_ptr<CaptureStream> capture =
            makeCaptureStream(ctx, {{0, 2}, {1, 2}}, 4096, 1024, progress, sink);
        ASSERT_TRUE(capture->arm());
        // Given up here: the capture and its buffers go.
    }
    EXPECT_FALSE(library.api().IsPortCaptureRunning(0));
    EXPECT_FALSE(library.api().IsPortCaptureRunning(1));
    // Another capture, on port 1 only, starts: port 0 must not come to life with the freed
    // buffer.
    std::vector<uint8_t> other(64 * 2 * 4, 0xAA);
    ASSERT_EQ(library.api().SetCaptureBuffer(other.data(), int32_t(other.size()), 1), 0);
    library.api().StartCapture();
    device().step(2);
    EXPECT_FALSE(library.api().IsPortCaptureRunning(0));
    EXPECT_TRUE(library.api().IsPortCaptureRunning(1));
    library.api().StopCapture();
    EXPECT_EQ(keptCaptureBuffers(), keptBefore);
    EXPECT_EQ(err.str(), "");
}

// Queued capture, and re-armed capture as for DLLs without it.
INSTANTIATE_TEST_SUITE_P(Both, Disarm,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"QueueCaptureBuffer", "GetCaptureProgress",
                                                                    "GetCaptureOverrun"}));

}  // namespace
