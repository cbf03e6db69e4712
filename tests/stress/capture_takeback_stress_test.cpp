// Takes of one or two buffers of odd sizes, ended at random moments against a driver thread
// that switches freely (so the end often meets the period in which a buffer fills or the port
// runs dry): by StopCapture, by SetCaptureBuffer re-arming the port, or by running dry. In every
// take the progress never goes back, the frames are consecutive across the two buffers with a
// gap of exactly the overrun, a stopped port answers 0, and no buffer of a take is written once
// the call that ended it has returned.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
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
constexpr int kTakes = 4000;

class CaptureTakeBack : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        test::openStream(0, 1, kFrames, &halves_);
        driver_ = std::thread([this] {
            uint32_t next = 1;
            for (int half = 0; !stop_; half ^= 1) {
                for (int32_t f = 0; f < kFrames; ++f) halves_[half][f] = next++;
                bufferSwitchTimeInfo(nullptr, half, 0);
            }
        });
    }
    void TearDown() override {
        stop_ = true;
        driver_.join();
        stopCapture();
    }

    // The frames of one take: consecutive within and across its buffers but for a gap of
    // `lost` where the first ran full before the second was queued, then zeros.
    static void checkTake(const Frames& a, const Frames* b, int64_t lost) {
        size_t f = 0;
        for (; f < a.size() && a[f]; ++f)
            if (f) ASSERT_EQ(a[f], a[f - 1] + 1) << "frame " << f;
        for (size_t z = f; z < a.size(); ++z) ASSERT_EQ(a[z], 0u) << "frame " << z;
        if (!b || !(*b)[0]) {
            // One buffer, or the second not begun: nothing lost, but for the rest of the period
            // in which the first filled when the second came in that period after the switch
            // had looked for it (counted as the second took over).
            if (b && f == a.size())
                ASSERT_LT(lost, kFrames);
            else
                ASSERT_EQ(lost, 0);
            return;
        }
        ASSERT_EQ(f, a.size()) << "the second buffer began before the first was full";
        ASSERT_EQ((*b)[0], a.back() + 1 + lost) << "the gap is the overrun";
        checkTake(*b, nullptr, 0);
    }

    std::vector<uint32_t> halves_[2];
    std::vector<std::unique_ptr<Frames>> buffers_;  // until TearDown has stopped capture
    std::atomic<bool> stop_{false};
    std::thread driver_;
};

TEST_F(CaptureTakeBack, EveryEndLeavesATakeInOrderAndNothingWrittenAfterIt) {
    std::mt19937 random(11);
    auto fresh = [&] {
        buffers_.push_back(std::make_unique<Frames>(1 + random() % (3 * kFrames), 0xEEEEEEEEu));
        return buffers_.back().get();
    };
    Frames* a = fresh();
    Frames* b = nullptr;
    ASSERT_EQ(setCaptureBuffer(a->data(), int32_t(a->size() * 4), 0), ASE_OK);
    int ends[3] = {0, 0, 0};
    for (int take = 0; take < kTakes; ++take) {
        SCOPED_TRACE(take);
        const int64_t lostBefore = captureOverrun(0);
        b = nullptr;
        if (random() % 2) {
            b = fresh();
            ASSERT_GE(queueCaptureBuffer(b->data(), int32_t(b->size() * 4), 0), 0);
        }
        if (!isRunning(captureRunning)) setRunning(captureRunning);
        // Progress while the take runs: never back.
        int64_t last = 0;
        for (int n = random() % 64; n; --n) {
            int32_t inCurrent = 0;
            const int32_t done = captureProgress(0, &inCurrent);
            ASSERT_LE(done, b ? 2 : 1);
            const int64_t total =
                (done >= 1 ? int64_t(a->size()) : 0) + (done >= 2 ? int64_t(b->size()) : 0) + inCurrent;
            ASSERT_GE(total, last) << "progress went back";
            last = total;
        }
        Frames* next = fresh();
        const int end = random() % 3;
        ++ends[end];
        if (end == 0) {
            ASSERT_TRUE(stopCapture());
            ASSERT_FALSE(portCapturing(0)) << "a stopped port answers 0";
            // A take of its own, also when the port ran out just before the stop.
            ASSERT_EQ(queueCaptureBuffer(next->data(), int32_t(next->size() * 4), 0), ASE_OK);
        } else if (end == 1) {
            ASSERT_EQ(setCaptureBuffer(next->data(), int32_t(next->size() * 4), 0), ASE_OK);
        } else {
            while (portCapturing(0)) std::this_thread::yield();
            ASSERT_EQ(setCaptureBuffer(next->data(), int32_t(next->size() * 4), 0), ASE_OK);
        }
        // The take as it ended; the next one runs meanwhile (the port is re-armed).
        const Frames aThen = *a;
        const Frames bThen = b ? *b : Frames();
        const int64_t lost = captureOverrun(0) - lostBefore;
        checkTake(*a, b, lost);
        if (HasFatalFailure()) return;
        if (!isRunning(captureRunning)) setRunning(captureRunning);
        for (int n = 0; n < 4 && portCapturing(0); ++n) std::this_thread::yield();
        ASSERT_EQ(*a, aThen) << "written after the take ended";
        if (b) ASSERT_EQ(*b, bThen) << "written after the take ended";
        a = next;
    }
    for (int n : ends) EXPECT_GT(n, kTakes / 4) << "every way of ending, often";
}

}  // namespace
}  // namespace tg
