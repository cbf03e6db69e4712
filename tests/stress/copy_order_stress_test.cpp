// Every copy handed over plays exactly once, whole and in the order handed over, also when the
// hand-over lands in the very period in which the port's current copy runs out (the window in
// which a copy could be left behind an emptied port) or just after the port emptied. The
// application hands over the next copy of a port as soon as the previous one has started (so
// nothing is ever replaced), aimed at the run-out period with a random delay; the driver thread
// switches freely and checks every sample. A second mode keeps a copy pending behind the current
// one and replaces it (the latest wins) aimed at the run-out period: a copy that was pending when
// the current one ran out (its hand-over had returned before that switch began) plays without a
// gap, whether it is the one replaced or the one replacing it, and a replaced copy never plays.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "host/channel_map.h"
#include "host/host_state.h"
#include "platform/sim/machine.h"
#include "stream/buffer_switch.h"
#include "stream/copy_reclaimer.h"
#include "stream/ports.h"
#include "tests/support/hand_built_stream.h"

namespace tg {
namespace {

constexpr int kPorts = 4;
constexpr int32_t kFrames = 16;  // per period, 4-byte samples
constexpr uint32_t kCopies = 3000;  // per port

uint32_t sample(uint32_t tag, uint32_t index) { return tag << 16 | index; }
uint32_t lengthOf(uint32_t tag) { return 1 + (tag * 2654435761u >> 7) % (3 * kFrames); }

class CopyOrderStress : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        test::openStream(kPorts, 0, kFrames, halves_);
    }

    struct Check {
        uint32_t tag = 0;   // the copy last seen, 0 before the first
        uint32_t next = 0;  // its next expected sample index
        std::atomic<uint32_t> started{0};  // published for the application
        std::atomic<uint32_t> left{0};     // samples of the started copy not yet played
        uint32_t waited = 0;  // periods since a handed-over copy should have started
    };

    // `returned`: the copies whose hand-over had returned before this half's switch began.
    void check(int port, const std::vector<uint32_t>& half, uint32_t returned) {
        Check& c = checks_[port];
        for (uint32_t s : half) {
            const bool midCopy = c.tag && c.next < lengthOf(c.tag);
            if (s == 0) {
                if (midCopy) fail(port, s, "silence inside a copy");
                else if (returned > c.tag) fail(port, s, "silence although a copy was pending");
                continue;
            }
            const uint32_t tag = s >> 16, index = s & 0xFFFF;
            if (tag == c.tag && index == c.next) {
                ++c.next;
            } else if (!midCopy && tag > c.tag && tag <= handed_[port].load() && index == 0) {
                // Later than the next one only when those between were replaced unplayed.
                if (tag != c.tag + 1 && !replacing_) fail(port, s, "a copy skipped");
                c.tag = tag;
                c.next = 1;
            } else {
                fail(port, s, midCopy ? "a copy cut short" : "a copy skipped or repeated");
                return;
            }
        }
        c.left = c.tag ? lengthOf(c.tag) - c.next : 0;
        c.started = c.tag;
        // A copy handed over that does not start within many periods was left behind.
        c.waited = handed_[port].load() > c.tag ? c.waited + 1 : 0;
        if (c.waited > 20000) fail(port, 0, "a copy handed over never played");
    }

    void fail(int port, uint32_t s, const char* what) {
        if (!failed_.exchange(true))
            ADD_FAILURE() << "port " << port << ": " << what << " at sample " << std::hex << s
                          << " after copy " << checks_[port].tag << " index "
                          << checks_[port].next;
    }

    void driver() {
        int idleRounds = 0;
        for (uint64_t n = 0; !failed_ && idleRounds < 8; ++n) {
            const int half = n & 1;
            uint32_t returned[kPorts];
            for (int k = 0; k < kPorts; ++k) returned[k] = returned_[k].load();
            bufferSwitchTimeInfo(nullptr, half, 0);
            for (int k = 0; k < kPorts; ++k) check(k, halves_[k][half], returned[k]);
            // Stop once the application is done and every port has drained.
            idleRounds = appDone_ && !isRunning(playbackRunning) ? idleRounds + 1 : 0;
        }
    }

    void application() {
        std::mt19937 random(99);
        std::vector<uint32_t> data;
        for (uint32_t done = 0; done < kPorts * kCopies && !failed_;) {
            const int k = random() % kPorts;
            Check& c = checks_[k];
            const uint32_t handed = handed_[k].load();
            const uint32_t started = c.started.load();
            if (handed == kCopies) continue;
            if (replacing_ && started != handed) {
                // Replace the pending copy once per current copy, aimed at its run-out period.
                if (replacedIn_[k] == started || c.left.load() > uint32_t(kFrames)) continue;
                replacedIn_[k] = started;
                ++replacements_;
            } else if (started != handed) {
                continue;
            } else if (!replacing_ && handed && c.left.load() > uint32_t(kFrames) && random() % 4) {
                continue;  // aim at the period in which the current copy runs out
            }
            for (uint32_t spin = random() % 2000; spin; --spin)
                std::atomic_signal_fence(std::memory_order_seq_cst);
            const uint32_t tag = handed + 1;
            data.resize(lengthOf(tag));
            for (uint32_t i = 0; i < data.size(); ++i) data[i] = sample(tag, i);
            handed_[k] = tag;
            ASSERT_EQ(setPlayBuffer(data.data(), int32_t(data.size() * 4), k), ASE_OK);
            // A port that had emptied takes the copy as an idle port does: start again.
            if (!isRunning(playbackRunning)) setRunning(playbackRunning);
            returned_[k] = tag;
            ++done;
        }
        appDone_ = true;
    }

    void playAll() {
        std::thread app([this] { application(); });
        std::thread drv([this] { driver(); });
        app.join();
        drv.join();
        ASSERT_FALSE(failed_);
        for (int k = 0; k < kPorts; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(checks_[k].tag, kCopies) << "every copy handed over has played";
            EXPECT_EQ(checks_[k].next, lengthOf(kCopies));
        }
        for (int k = 0; k < kPortsPerDirection; ++k) resetPlaybackPort(k);
        stopReclaimer();
        freeRetiredCopies();
        EXPECT_EQ(sim::liveHeapBlocks(), 0) << "every copy released exactly once";
    }

    std::vector<uint32_t> halves_[kPorts][2];
    Check checks_[kPorts];
    std::atomic<uint32_t> handed_[kPorts] = {};
    std::atomic<uint32_t> returned_[kPorts] = {};
    uint32_t replacedIn_[kPorts] = {};  // the application's: the current copy it last replaced in
    bool replacing_ = false;
    uint32_t replacements_ = 0;  // the application's
    std::atomic<bool> appDone_{false};
    std::atomic<bool> failed_{false};
};

TEST_F(CopyOrderStress, EveryCopyPlaysOnceWholeAndInOrder) { playAll(); }

// The same with the reclaimer running, as in a prepared stream: played copies go back into the
// pool and come out again for later copies of a fitting size while the switch plays.
TEST_F(CopyOrderStress, EveryCopyPlaysOnceWholeAndInOrderInRecycledBlocks) {
    startReclaimer();
    playAll();
    stopReclaimer();
    EXPECT_EQ(sim::liveLibraryThreads(), 0);
}

// Pending copies replaced in the period in which the current copy runs out, with the reclaimer
// recycling blocks: no gap while a copy was pending, and the last copy handed over plays.
TEST_F(CopyOrderStress, AReplacedPendingCopyNeverLeavesAGapAtTheRunOut) {
    replacing_ = true;
    startReclaimer();
    playAll();
    stopReclaimer();
    EXPECT_GT(replacements_, kPorts * kCopies / 4) << "the pending copies were replaced";
}

}  // namespace
}  // namespace tg
