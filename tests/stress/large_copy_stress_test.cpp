// Copies large enough that a hand-over just after others ended takes them into the pool itself,
// beside the reclaimer doing the same and the switch retiring more: every copy plays whole and
// in order, in a block that nothing else writes meanwhile, and every block is freed once at the
// end. The application hands over each port's next copy as soon as the previous one started (a
// port may run dry meanwhile: gaps are not this test's matter), each larger than the last, so
// the pool fills with blocks that fit nothing and what it does not take goes back onto the
// retired list while the switch pushes onto it.
#include <gtest/gtest.h>

#include <atomic>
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
constexpr int32_t kFrames = 4096;  // per period, 4-byte samples: 16 KiB
constexpr uint32_t kCopies = 60;   // per port

// Growing from 512 KiB, so that no block of an earlier copy fits a later one.
uint32_t periodsOf(uint32_t tag) { return 32 + tag; }

class LargeCopyStress : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        test::openStream(kPorts, 0, kFrames, halves_);
    }

    // Every sample of a half is the tag of the copy playing in it (a copy fills whole periods).
    void driver() {
        uint32_t played[kPorts] = {}, periods[kPorts] = {};
        for (uint64_t n = 0; !failed_; ++n) {
            const int half = n & 1;
            bufferSwitchTimeInfo(nullptr, half, 0);
            bool busy = false;
            for (int k = 0; k < kPorts; ++k) {
                const std::vector<uint32_t>& h = halves_[k][half];
                const uint32_t tag = h[0];
                if (tag && tag != played[k]) {
                    if (tag != played[k] + 1 || (played[k] && periods[k] != periodsOf(played[k])))
                        fail(k, "a copy skipped or cut short");
                    played[k] = tag;
                    periods[k] = 0;
                    started_[k] = tag;
                }
                if (tag) ++periods[k];
                for (uint32_t s : h)
                    if (s != tag) {
                        fail(k, "a half of two copies, or a block written while it played");
                        break;
                    }
                busy = busy || played[k] < kCopies || periods[k] < periodsOf(kCopies);
            }
            if (!busy) break;
        }
        for (int k = 0; k < kPorts; ++k) EXPECT_EQ(played[k], kCopies) << "port " << k;
    }

    void application() {
        std::vector<uint32_t> data;
        for (uint32_t tag = 1; tag <= kCopies && !failed_; ++tag)
            for (int k = 0; k < kPorts && !failed_; ++k) {
                while (started_[k].load() + 1 < tag && !failed_) std::this_thread::yield();
                data.assign(size_t(periodsOf(tag)) * kFrames, tag);
                if (setPlayBuffer(data.data(), int32_t(data.size() * 4), k) != ASE_OK)
                    fail(k, "a hand-over refused");
                // Ports that ran dry meanwhile start again, as after a gap.
                if (!isRunning(playbackRunning)) setRunning(playbackRunning);
            }
    }

    void fail(int port, const char* what) {
        if (!failed_.exchange(true)) ADD_FAILURE() << "port " << port << ": " << what;
    }

    std::vector<uint32_t> halves_[kPorts][2];
    std::atomic<uint32_t> started_[kPorts] = {};
    std::atomic<bool> failed_{false};
};

TEST_F(LargeCopyStress, EveryLargeCopyPlaysWholeInOrderBesideTheReclaimer) {
    startReclaimer();
    std::thread app([this] { application(); });
    std::thread drv([this] { driver(); });
    app.join();
    drv.join();
    stopReclaimer();
    for (int k = 0; k < kPortsPerDirection; ++k) resetPlaybackPort(k);
    freeRetiredCopies();
    EXPECT_EQ(sim::liveHeapBlocks(), 0) << "every block freed exactly once";
    EXPECT_EQ(sim::liveLibraryThreads(), 0);
}

}  // namespace
}  // namespace tg
