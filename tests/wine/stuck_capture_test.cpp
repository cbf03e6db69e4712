// The real DLL against a driver thread held inside its switch past every wait: the calls that
// have to wait for it are refused with the port exactly as it was, replacing the queued buffer
// needs no wait, and a port that a stop could not take answers active until the switch has let
// go of it. Every period from the second on holds until the test releases it.
#include <gtest/gtest.h>

#include <vector>

#include "simdevice_control.h"
#include "tonegate_dll.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int32_t kFrames = 256, kWidth = 4, kSpan = kFrames * kWidth;  // Int32 inputs

class StuckCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dll.loaded());
        ASSERT_TRUE(device.module);
        ASSERT_EQ(dll.loadAsioDriver("Stuck Pattern"), 1);
        ASSERT_EQ(dll.Initialize(), 0);
        ASSERT_EQ(dll.Prepare(), 0);
        first_ = device.periods();
    }
    void TearDown() override {
        EXPECT_EQ(dll.Finish(), 0);
        EXPECT_EQ(device.guardDamage(), 0);
    }
    // The next period runs and holds inside the switch (its input already taken).
    void hold() {
        ASSERT_EQ(device.step(1), 0);
        ASSERT_EQ(device.blocked(), 1);
    }
    // Lets the held period go and waits until the host's switch has returned from it.
    void release() {
        const int before = device.periods();
        ASSERT_EQ(device.unblock(), 1);
        for (int i = 0; i < 2000 && device.periods() == before; ++i) Sleep(1);
        ASSERT_EQ(device.periods(), before + 1);
    }
    // Periods that run through: each holds and is let go at once.
    void periods(int n) {
        for (int p = 0; p < n; ++p) {
            hold();
            release();
        }
    }
    // The pattern of input 0 from `period` (of the stream) on.
    Bytes pattern(int period, size_t bytes) {
        Bytes b(bytes);
        for (size_t i = 0; i < bytes; ++i)
            b[i] = device.patternByte(0, int64_t(period - first_) * kSpan + int64_t(i));
        return b;
    }
    TonegateDll dll;
    SimDeviceControl device;
    int first_ = 0;
};

TEST_F(StuckCapture, ARefusedCallLeavesThePortAsItWas) {
    Bytes a(4 * kSpan, 0xEE), b(kSpan, 0xEE), c(2 * kSpan, 0xEE), d(2 * kSpan, 0xEE);
    ASSERT_EQ(dll.SetCaptureBuffer(a.data(), int32_t(a.size()), 0), 0);
    dll.StartCapture();
    ASSERT_EQ(device.step(1), 1);
    hold();
    EXPECT_EQ(dll.SetCaptureBuffer(b.data(), int32_t(b.size()), 0), TONEGATE_DRIVER_STUCK);
#if TONEGATE_PROFILE == 32
    const BuffEntry entry{b.data(), int32_t(b.size()), 0};
    EXPECT_EQ(dll.CaptureBuff(&entry, 1), TONEGATE_DRIVER_STUCK);
#endif
    EXPECT_EQ(dll.IsPortCaptureRunning(0), 1);
    EXPECT_EQ(dll.QueueCaptureBuffer(c.data(), int32_t(c.size()), 0), 0) << "queued at once";
    EXPECT_EQ(dll.QueueCaptureBuffer(d.data(), int32_t(d.size()), 0), TONEGATE_CAPTURE_REPLACED);
    release();
    periods(4);
    EXPECT_EQ(a, pattern(first_, a.size())) << "the old buffer filled on, every frame once";
    EXPECT_EQ(d, pattern(first_ + 4, d.size())) << "then the queued one, without a gap";
    EXPECT_EQ(b, Bytes(b.size(), 0xEE)) << "the refused buffer was never touched";
    EXPECT_EQ(c, Bytes(c.size(), 0)) << "the replaced buffer was never written";
    EXPECT_EQ(dll.GetCaptureOverrun(0), 0);
    EXPECT_EQ(dll.IsPortCaptureRunning(0), 0);
}

TEST_F(StuckCapture, APortAStopCouldNotTakeAnswersActiveUntilTheSwitchLetsGo) {
    Bytes a(16 * kSpan, 0xEE);
    ASSERT_EQ(dll.SetCaptureBuffer(a.data(), int32_t(a.size()), 0), 0);
    dll.StartCapture();
    ASSERT_EQ(device.step(1), 1);
    hold();
    dll.StopCapture();  // returns although the switch does not
    EXPECT_EQ(dll.IsPortCaptureRunning(0), 1) << "still the switch's: keep the buffer";
    release();
    EXPECT_EQ(dll.IsPortCaptureRunning(0), 0) << "let go: the buffer is the application's";
    const Bytes kept = a;
    periods(2);
    dll.StartCapture();
    periods(2);
    EXPECT_EQ(a, kept) << "never written once the port answered 0";
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 2 * kSpan), pattern(first_, 2 * kSpan));
}

}  // namespace
