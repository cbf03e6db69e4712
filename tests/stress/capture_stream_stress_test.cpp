// Capture against a driver thread that switches on its own, paced like a driver: queued buffers
// of 16 KiB to 256 MiB replacing one another while the current buffer runs out (no frame lost,
// the chain gapless, the overrun 0), and progress read without pause while ports fill, run dry
// and are queued again (the total never goes back).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "host/channel_map.h"
#include "host/host_state.h"
#include "platform/sim/machine.h"
#include "stream/buffer_switch.h"
#include "stream/capture_queue.h"
#include "stream/ports.h"
#include "tests/support/hand_built_stream.h"

namespace tg {
namespace {

using Frames = std::vector<uint32_t>;

constexpr int32_t kFrames = 16;  // per period, 4-byte samples
constexpr auto kPeriod = std::chrono::microseconds(50);

class CaptureStream : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        test::openStream(0, 1, kFrames, &halves_);
        driver_ = std::thread([this] { drive(); });
    }
    void TearDown() override {
        stop_ = true;
        driver_.join();
        stopCapture();
    }

    // Input 0 numbered on from 1; one switch per period, the period kept by spinning.
    void drive() {
        uint32_t next = 1;
        for (int half = 0; !stop_; half ^= 1) {
            const auto until = std::chrono::steady_clock::now() + kPeriod;
            for (int32_t f = 0; f < kFrames; ++f) halves_[half][f] = next++;
            bufferSwitchTimeInfo(nullptr, half, 0);
            while (std::chrono::steady_clock::now() < until && !stop_) {
            }
        }
    }

    static int32_t queue(Frames& b) {
        return queueCaptureBuffer(b.data(), int32_t(b.size() * 4), 0);
    }

    // Buffers met in this order hold consecutive frames; the last one up to its first zero.
    static void expectGapless(const std::vector<const Frames*>& chain) {
        uint32_t last = 0;
        for (size_t i = 0; i < chain.size(); ++i) {
            const Frames& b = *chain[i];
            const size_t end = i + 1 < chain.size() ? b.size() : std::min<size_t>(b.size(), 4096);
            for (size_t f = 0; f < end; ++f) {
                if (i + 1 == chain.size() && b[f] == 0) break;
                if (last && b[f] != last + 1) {
                    ASSERT_EQ(b[f], last + 1) << "buffer " << i << " frame " << f;
                }
                last = b[f];
            }
        }
    }

    std::vector<uint32_t> halves_[2];
    std::atomic<bool> stop_{false};
    std::thread driver_;
};

TEST_F(CaptureStream, ReplacingTheQueuedBufferLosesNoFrameAtAnySize) {
    for (size_t bytes = size_t{16} << 10; bytes <= size_t{256} << 20; bytes <<= 4) {
        SCOPED_TRACE(bytes);
        // The current buffer runs out within a few periods, mostly while the replacement is
        // being zeroed; the queued one lasts far longer than zeroing the largest replacement.
        Frames current(8 * kFrames), queued(40000 * kFrames), replacement(bytes / 4, 0xEEu);
        ASSERT_EQ(queue(current), ASE_OK);
        ASSERT_EQ(queue(queued), ASE_OK);
        setCaptureRunning();
        const int32_t rc = queue(replacement);
        ASSERT_GE(rc, 0);
        std::vector<const Frames*> chain{&current};
        if (rc != kCaptureReplaced) chain.push_back(&queued);
        chain.push_back(&replacement);
        int32_t inCurrent = 0;
        while (captureProgress(0, &inCurrent) < int32_t(chain.size()) - 1 || inCurrent < kFrames)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(stopCapture());
        EXPECT_EQ(captureOverrun(0), 0);
        expectGapless(chain);
        if (rc == kCaptureReplaced)
            for (uint32_t v : queued) ASSERT_EQ(v, 0u) << "the replaced buffer was written";
    }
}

TEST_F(CaptureStream, ProgressIsOneSnapshotThatNeverGoesBack) {
    // Buffers of one and a half periods with nothing queued behind: every one or two periods the
    // port runs full and goes idle, and a buffer queued on it continues the count.
    constexpr int32_t kBuffer = kFrames * 3 / 2;
    std::vector<Frames> buffers(2, Frames(kBuffer));
    ASSERT_EQ(queue(buffers[0]), ASE_OK);
    setCaptureRunning();
    int64_t last = 0;
    for (int n = 1, reads = 0; n < 4000; ++reads) {
        int32_t inCurrent = 0;
        const int32_t completed = captureProgress(0, &inCurrent);
        ASSERT_GE(inCurrent, 0);
        ASSERT_LT(inCurrent, kBuffer);
        const int64_t total = int64_t{completed} * kBuffer + inCurrent;
        ASSERT_GE(total, last) << "after " << reads << " reads";
        last = total;
        if (!portCapturing(0)) {
            ASSERT_EQ(queue(buffers[n++ % 2]), ASE_OK);
            setCaptureRunning();
        }
    }
    EXPECT_TRUE(stopCapture()) << "the buffers are given back before they go";
    EXPECT_GT(last, 0);
}

}  // namespace
}  // namespace tg
