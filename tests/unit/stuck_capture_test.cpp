// Capture against a driver thread held inside a switch past every wait: a refused call leaves
// the port exactly as it was, a replacement of the queued buffer needs no wait at all, and a
// port that a stop could not take from the held switch answers active until the switch lets go
// of it; then its buffer is the application's (freed here, so a later write would be a use
// after free under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/asio_host.h"
#include "host/driver_events.h"
#include "host/host_state.h"
#include "host/lifecycle.h"
#include "host/prepare.h"
#include "platform/sim/machine.h"
#include "empty_ports.h"
#include "rogue_driver.h"
#include "stream/batch_calls.h"
#include "stream/capture_queue.h"
#include "stream/ports.h"
#include "stuck_switch.h"

namespace tg::test {
namespace {

using Frames = std::vector<uint32_t>;
constexpr uint32_t kUntouched = 0xEEEEEEEEu;

class StuckCapture : public ::testing::Test {
protected:
    static constexpr int32_t kFrames = 4;  // per period, Int32 samples
    static constexpr size_t kInput0 = 2;   // entry of input 0: two outputs come first

    void SetUp() override {
        sim::reset();
        hostState = HostState{};
        emptyAllPorts();
        takeDriverEvents();
        setCurrentDriver(&driver_);
        ASSERT_EQ(initialize(), ASE_OK);
        ASSERT_EQ(prepare(), ASE_OK);
    }
    void TearDown() override {
        EXPECT_EQ(finish(), ASE_OK);
        setCurrentDriver(nullptr);
        emptyAllPorts();
        EXPECT_EQ(sim::liveHeapBlocks(), 0);
    }
    // Numbers the frames of input 0 on from 1, into the half the next period reads.
    int32_t feed() {
        auto* half = reinterpret_cast<uint32_t*>(driver_.half(kInput0, index_));
        for (int32_t f = 0; f < kFrames; ++f) half[f] = ++fed_;
        const int32_t h = index_;
        index_ ^= 1;
        return h;
    }
    void period() { driver_.switchNow(feed()); }
    // A period whose switch holds inside outputReady (its input taken) until `release` opens.
    std::unique_ptr<StuckSwitch> holdPeriod(Latch& release) {
        const int32_t h = feed();
        return std::make_unique<StuckSwitch>(driver_, release, h);
    }

    static Frames numbered(uint32_t from, size_t n) {
        Frames f(n);
        for (size_t i = 0; i < n; ++i) f[i] = from + uint32_t(i);
        return f;
    }
    static int32_t bytes(const Frames& f) { return int32_t(f.size() * 4); }

    RogueDriver driver_;
    int32_t index_ = 0;
    uint32_t fed_ = 0;
};

// Re-arming a capturing port waits for the switch; when that switch is held, the call is
// refused and the port captures on into its buffer as if the call had not been made.
TEST_F(StuckCapture, ARefusedReArmLeavesThePortCapturingIntoItsBuffer) {
    struct Case {
        const char* call;
        int32_t (*arm)(Frames&);
    };
    std::vector<Case> cases{{"SetCaptureBuffer", [](Frames& b) {
                                 return setCaptureBuffer(b.data(), bytes(b), 0);
                             }}};
#if TONEGATE_PROFILE == 32
    cases.push_back({"CaptureBuff", [](Frames& b) {
                         const BuffEntry e{b.data(), bytes(b), 0};
                         return captureBuff(&e, 1);
                     }});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        fed_ = 0;
        Frames a(6 * kFrames, kUntouched), b(2 * kFrames, kUntouched);
        ASSERT_EQ(setCaptureBuffer(a.data(), bytes(a), 0), ASE_OK);
        setCaptureRunning();
        period();
        Latch release;
        {
            auto held = holdPeriod(release);
            EXPECT_EQ(c.arm(b), ASE_HWMalfunction);
            EXPECT_TRUE(portCapturing(0));
            EXPECT_TRUE(isRunning(captureRunning)) << "a refusal starts and stops nothing";
            release.open();
        }
        for (int p = 0; p < 4; ++p) period();
        EXPECT_EQ(a, numbered(1, a.size())) << "every frame once, in order, in the old buffer";
        EXPECT_EQ(b, Frames(b.size(), kUntouched)) << "the refused buffer was never touched";
        EXPECT_FALSE(portCapturing(0));
        int32_t inCurrent = -1;
        EXPECT_EQ(captureProgress(0, &inCurrent), 1);
        EXPECT_EQ(inCurrent, 0);
        EXPECT_EQ(captureOverrun(0), 0);
    }
}

// Replacing the queued buffer swaps it in one step: no wait, so a held switch refuses nothing,
// the replaced buffer is never written and the chain goes on into the new one.
TEST_F(StuckCapture, TheQueuedBufferIsReplacedWithoutWaitingForAHeldSwitch) {
    Frames a(2 * kFrames), b(kFrames, kUntouched), c(kFrames, kUntouched);
    ASSERT_EQ(queueCaptureBuffer(a.data(), bytes(a), 0), ASE_OK);
    ASSERT_EQ(queueCaptureBuffer(b.data(), bytes(b), 0), ASE_OK);
    setCaptureRunning();
    period();
    Latch release;
    {
        auto held = holdPeriod(release);  // fills a; the held switch has yet to move on
        EXPECT_EQ(queueCaptureBuffer(c.data(), bytes(c), 0), kCaptureReplaced);
        release.open();
    }
    period();
    EXPECT_EQ(a, numbered(1, a.size()));
    EXPECT_EQ(b, Frames(b.size(), 0u)) << "replaced: zeroed when queued, never written";
    EXPECT_EQ(c, numbered(9, c.size()));
    EXPECT_EQ(captureOverrun(0), 0);
    EXPECT_EQ(captureProgress(0, nullptr), 2);
}

// A stop whose wait runs out leaves the port in the held switch's hands: it answers active
// until that switch has returned, then 0, and its buffer is never written again.
TEST_F(StuckCapture, APortAStopCouldNotTakeAnswersActiveUntilTheSwitchLetsGo) {
    struct Case {
        const char* stop;
        bool (*call)();
    };
    const Case cases[] = {{"StopCapture", [] { return stopCapture(); }},
                          {"Finish", [] { return finish() == ASE_OK; }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        auto a = std::make_unique<Frames>(64 * kFrames, kUntouched);
        ASSERT_EQ(setCaptureBuffer(a->data(), bytes(*a), 0), ASE_OK);
        setCaptureRunning();
        period();
        Latch release;
        {
            auto held = holdPeriod(release);
            EXPECT_FALSE(c.call()) << "the wait ran out";
            EXPECT_TRUE(portCapturing(0)) << "still the switch's: keep the buffer";
            EXPECT_TRUE(portCapturing(0));
            release.open();
        }
        EXPECT_FALSE(portCapturing(0)) << "let go: the buffer is the application's";
        EXPECT_EQ(std::vector<uint32_t>(a->begin(), a->begin() + 2 * kFrames),
                  numbered(fed_ - 2 * kFrames + 1, 2 * kFrames));
        a.reset();
        if (std::string(c.stop) == "Finish") {
            ASSERT_EQ(finish(), ASE_OK) << "the driver came back: the stream ends";
            ASSERT_EQ(prepare(), ASE_OK);
        }
        // Another take on the same port: the freed buffer is never reached.
        Frames d(2 * kFrames, kUntouched);
        ASSERT_EQ(setCaptureBuffer(d.data(), bytes(d), 0), ASE_OK);
        setCaptureRunning();
        period();
        period();
        EXPECT_EQ(d, numbered(fed_ - 2 * kFrames + 1, d.size()));
        EXPECT_FALSE(portCapturing(0));
    }
}

// The same for a playback port: active while the held switch has it, idle once it let go.
TEST_F(StuckCapture, APlaybackPortAStopCouldNotTakeAnswersActiveUntilTheSwitchLetsGo) {
    const std::vector<unsigned char> data(64 * kFrames * 4, 0x5A);
    ASSERT_EQ(setPlayBuffer(data.data(), int32_t(data.size()), 0), ASE_OK);
    setPlaybackRunning();
    period();
    Latch release;
    {
        auto held = holdPeriod(release);
        EXPECT_FALSE(stopPlayback());
        EXPECT_TRUE(portPlaying(0));
        EXPECT_EQ(sim::liveHeapBlocks(), 1) << "the copy stays with the held switch";
        release.open();
    }
    EXPECT_FALSE(portPlaying(0));
    freeRetiredCopies();
    EXPECT_EQ(sim::liveHeapBlocks(), 0) << "released once the switch let go";
    period();
    EXPECT_FALSE(portPlaying(0));
}

// Starting again before the held switch returns gives the stop up: the port captures on.
TEST_F(StuckCapture, AStartBeforeTheSwitchLetsGoGivesTheStopUp) {
    Frames a(4 * kFrames, kUntouched);
    ASSERT_EQ(setCaptureBuffer(a.data(), bytes(a), 0), ASE_OK);
    setCaptureRunning();
    period();
    Latch release;
    {
        auto held = holdPeriod(release);
        EXPECT_FALSE(stopCapture());
        setCaptureRunning();
        release.open();
    }
    EXPECT_TRUE(portCapturing(0));
    period();
    period();
    EXPECT_EQ(a, numbered(1, a.size()));
    EXPECT_FALSE(portCapturing(0));
}

}  // namespace
}  // namespace tg::test
