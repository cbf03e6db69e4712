// The real DLL captures without a gap through queued buffers: a minute of the device's test
// pattern through buffers of one and a half periods, every byte in place, and the frames lost
// when a buffer comes late counted exactly.
#include <gtest/gtest.h>

#include <vector>

#include "simdevice_control.h"
#include "tonegate_dll.h"

namespace {

constexpr int32_t kFrames = 256, kWidth = 3;  // "Stepped Pattern": Int24 inputs

class ContinuousCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dll.loaded());
        ASSERT_EQ(dll.loadAsioDriver("Stepped Pattern"), 1);
        ASSERT_EQ(dll.Initialize(), 0);
        ASSERT_EQ(dll.Prepare(), 0);
    }
    TonegateDll dll;
    SimDeviceControl device;
};

TEST_F(ContinuousCapture, AMinuteThroughQueuedBuffersMatchesThePattern) {
    constexpr int32_t kBytes = kFrames * 3 / 2 * kWidth;
    std::vector<unsigned char> ring[3];
    for (auto& b : ring) b.assign(kBytes, 0xEE);
    ASSERT_EQ(dll.QueueCaptureBuffer(ring[0].data(), kBytes, 2), 0);
    ASSERT_EQ(dll.QueueCaptureBuffer(ring[1].data(), kBytes, 2), 0);
    dll.StartCapture();
    constexpr int kPeriods = 48000 * 60 / kFrames;
    int32_t done = 0;
    int64_t offset = 0;
    for (int p = 0; p < kPeriods; ++p) {
        ASSERT_EQ(device.step(1), 1);
        for (const int32_t now = dll.GetCaptureProgress(2, nullptr); done < now; ++done) {
            const std::vector<unsigned char>& b = ring[done % 3];
            for (int32_t i = 0; i < kBytes; ++i, ++offset)
                if (b[i] != device.patternByte(2, offset)) {
                    ASSERT_EQ(b[i], device.patternByte(2, offset)) << "buffer " << done;
                }
            ASSERT_EQ(dll.QueueCaptureBuffer(ring[(done + 2) % 3].data(), kBytes, 2), 0);
        }
    }
    EXPECT_EQ(dll.GetCaptureOverrun(2), 0);
    EXPECT_EQ(done, kPeriods * 2 / 3);
    EXPECT_EQ(dll.Finish(), 0);
}

TEST_F(ContinuousCapture, ABufferThatComesLateCountsTheFramesInBetween) {
    std::vector<unsigned char> a(kFrames * kWidth), b(kFrames * kWidth);
    ASSERT_EQ(dll.QueueCaptureBuffer(a.data(), int32_t(a.size()), 0), 0);
    dll.StartCapture();
    ASSERT_EQ(device.step(3), 3);  // a is full after one period, two more go by
    EXPECT_EQ(dll.IsCaptureRunning(), 0);
    ASSERT_EQ(dll.QueueCaptureBuffer(b.data(), int32_t(b.size()), 0), 0);
    dll.StartCapture();
    ASSERT_EQ(device.step(1), 1);
    EXPECT_EQ(dll.GetCaptureOverrun(0), 2 * kFrames);
    EXPECT_EQ(dll.GetCaptureProgress(0, nullptr), 2);
    EXPECT_EQ(b[0], device.patternByte(0, 3 * kFrames * kWidth));
    EXPECT_EQ(dll.Finish(), 0);
}

}  // namespace
