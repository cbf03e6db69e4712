// Continuous capture from the simulated device, stepped period by period: minutes of input
// through queued buffers of one and a half periods on every input, every byte equal to the
// device's test pattern, none lost or doubled; and the counters start afresh at every Prepare.
#include <vector>

#include "driver_fixture.h"
#include "host/lifecycle.h"
#include "host/prepare.h"
#include "simdevice/loopback.h"
#include "stream/capture_queue.h"

namespace tg::test {
namespace {

class CaptureQueueDevice : public DriverFixture {};

TEST_F(CaptureQueueDevice, MinutesOfInputThroughQueuedBuffersMatchThePattern) {
    constexpr int32_t kFrames = 256, kInputs = 2, kWidth = 3;  // Int24
    useDevice({{"Clock", "manual"}, {"Loopback", "0"}, {"Inputs", "2"}, {"Outputs", "1"},
               {"InputTypes", "17"}, {"BufferSizes", "64,2048,256,-1"}});
    ASSERT_EQ(initialize(), ASE_OK);
    ASSERT_EQ(prepare(), ASE_OK);
    constexpr int32_t kBytes = kFrames * 3 / 2 * kWidth;
    std::vector<unsigned char> ring[kInputs][3];
    for (auto& port : ring)
        for (auto& b : port) b.assign(kBytes, 0xEE);
    for (int32_t j = 0; j < kInputs; ++j) {
        ASSERT_EQ(queueCaptureBuffer(ring[j][0].data(), kBytes, j), ASE_OK);
        ASSERT_EQ(queueCaptureBuffer(ring[j][1].data(), kBytes, j), ASE_OK);
    }
    setRunning(captureRunning);
    constexpr int kPeriods = 48000 * 120 / kFrames;  // two minutes
    int32_t done[kInputs] = {};
    int64_t offset[kInputs] = {};  // of the next byte expected, in the pattern's stream
    for (int p = 0; p < kPeriods; ++p) {
        ASSERT_EQ(device()->step(1), 1);
        for (int32_t j = 0; j < kInputs; ++j)
            for (const int32_t now = captureProgress(j, nullptr); done[j] < now; ++done[j]) {
                std::vector<unsigned char>& b = ring[j][done[j] % 3];
                for (int32_t i = 0; i < kBytes; ++i, ++offset[j])
                    if (b[i] != simdevice::patternByte(j, offset[j])) {
                        ASSERT_EQ(b[i], simdevice::patternByte(j, offset[j]))
                            << "input " << j << " buffer " << done[j] << " byte " << i;
                    }
                ASSERT_EQ(queueCaptureBuffer(ring[j][(done[j] + 2) % 3].data(), kBytes, j), 0);
            }
    }
    for (int32_t j = 0; j < kInputs; ++j) {
        EXPECT_EQ(captureOverrun(j), 0);
        EXPECT_EQ(done[j], kPeriods * 2 / 3);
    }
    EXPECT_EQ(finish(), ASE_OK);
}

// A port with a channel and one without (it runs at the same pace, unheard) both run dry, the
// stream is prepared again and the ports are queued anew: overrun and progress start from 0,
// never negative and never going back.
TEST_F(CaptureQueueDevice, CountersStartAfreshAtPrepare) {
    constexpr int32_t kFrames = 64;
    useDevice({{"Clock", "manual"}, {"Inputs", "2"}, {"BufferSizes", "64,64,64,-1"}});
    ASSERT_EQ(initialize(), ASE_OK);
    for (int32_t port : {1, 5}) {
        SCOPED_TRACE(port);
        ASSERT_EQ(prepare(), ASE_OK);
        std::vector<unsigned char> a(kFrames * 4), b(kFrames * 4);
        ASSERT_EQ(queueCaptureBuffer(a.data(), int32_t(a.size()), port), ASE_OK);
        setCaptureRunning();
        ASSERT_EQ(device()->step(3), 3);  // full after one period, two more find nothing
        ASSERT_EQ(queueCaptureBuffer(b.data(), int32_t(b.size()), port), ASE_OK);
        setCaptureRunning();
        ASSERT_EQ(device()->step(1), 1);
        EXPECT_EQ(captureOverrun(port), 2 * kFrames);
        ASSERT_EQ(device()->step(2), 2);  // dry again
        ASSERT_EQ(finish(), ASE_OK);
        ASSERT_EQ(prepare(), ASE_OK);
        EXPECT_EQ(captureOverrun(port), 0);
        EXPECT_EQ(captureProgress(port, nullptr), 0);
        ASSERT_EQ(device()->step(2), 2);
        ASSERT_EQ(queueCaptureBuffer(a.data(), int32_t(a.size()), port), ASE_OK);
        setCaptureRunning();
        for (int p = 0; p < 3; ++p) {
            ASSERT_EQ(device()->step(1), 1);
            EXPECT_EQ(captureOverrun(port), 0) << "a take after Prepare continues nothing";
        }
        EXPECT_EQ(captureProgress(port, nullptr), 1);
        ASSERT_EQ(finish(), ASE_OK);
    }
}

}  // namespace
}  // namespace tg::test
