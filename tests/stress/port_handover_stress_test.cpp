// The lock-free hand-over under fire: an application thread hands over, stops, starts and
// re-arms at full speed while a driver thread switches as fast as it can. Every playback copy
// is tagged sample by sample, so the driver side can check every output half against what the
// hand-over rules allow; every capture buffer is checked at the end; the simulated heap stops
// the test on a copy released twice and counts the ones never released.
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
#include "stream/ports.h"
#include "tests/support/hand_built_stream.h"

namespace tg {
namespace {

constexpr int kOutputs = 4;      // output channels; port kOutputs has no channel
constexpr int kPlayPorts = kOutputs + 1;
constexpr int kInputs = 2;
constexpr int32_t kFrames = 16;  // per period, 4-byte samples
constexpr int kSwitches = 60000;
constexpr int kMaxTag = 60000;

// A playback sample: copy tag in the high half, sample index in the low half; 0 is silence.
uint32_t sample(uint32_t tag, uint32_t index) { return tag << 16 | index; }

// A capture sample: the period number (from 1) and the frame within it.
uint32_t inputSample(uint32_t period, uint32_t frame) { return period << 8 | frame; }

struct PortCheck {
    uint32_t tag = 0;   // the copy being played, 0 for none
    uint32_t next = 0;  // its next expected index
    uint32_t length = 0;
    std::vector<bool> started = std::vector<bool>(kMaxTag + 1, false);
};

class HandoverStress : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        test::openStream(kOutputs, kInputs, kFrames, halves_);
        for (auto& l : lengths_)
            for (auto& v : l) v = 0;
    }

    // The driver thread: feed inputs, switch, check every output half.
    void driver() {
        for (int n = 1; n <= kSwitches && !failed_; ++n) {
            const int half = n & 1;
            for (int j = 0; j < kInputs; ++j)
                for (int32_t f = 0; f < kFrames; ++f)
                    halves_[kOutputs + j][half][f] = inputSample(n, f);
            bufferSwitchTimeInfo(nullptr, half, 0);
            for (int k = 0; k < kOutputs; ++k) checkOutput(k, halves_[k][half]);
        }
        done_ = true;
    }

    void checkOutput(int port, const std::vector<uint32_t>& out) {
        PortCheck& c = checks_[port];
        for (uint32_t s : out) {
            const uint32_t tag = s >> 16, index = s & 0xFFFF;
            if (s == 0) {  // silence: a copy may end, or be cut by a stop
                c.tag = 0;
                continue;
            }
            if (tag == c.tag && index == c.next) {
                ++c.next;
                continue;
            }
            // Anything else must be the first sample of a copy handed to this port, never
            // played before.
            const uint32_t length = tag <= kMaxTag ? lengths_[port][tag].load() : 0;
            if (index != 0 || length == 0 || c.started[tag]) {
                ADD_FAILURE() << "port " << port << ": sample " << std::hex << s
                              << " after tag " << c.tag << " index " << c.next;
                failed_ = true;
                return;
            }
            c.started[tag] = true;
            c.tag = tag;
            c.next = 1;
            c.length = length;
        }
    }

    // The application thread.
    void application() {
        std::mt19937 random(1234);
        uint32_t tags[kPlayPorts] = {};
        std::vector<uint32_t> data;
        while (!done_) {
            const int op = random() % 100;
            if (op < 55) {
                const int port = random() % kPlayPorts;
                const uint32_t tag = ++tags[port];
                if (tag > kMaxTag) continue;
                const uint32_t length = 1 + random() % (3 * kFrames);
                data.resize(length);
                for (uint32_t i = 0; i < length; ++i) data[i] = sample(tag, i);
                lengths_[port][tag] = length;
                ASSERT_EQ(setPlayBuffer(data.data(), int32_t(length * 4), port), ASE_OK);
            } else if (op < 70) {
                setRunning(playbackRunning);
            } else if (op < 73) {
                stopPlayback();
            } else if (op < 88) {
                rearm(random() % kInputs, 1 + random() % (4 * kFrames));
            } else if (op < 97) {
                setRunning(captureRunning);
            } else {
                stopCapture();
            }
        }
    }

    void rearm(int port, uint32_t frames) {
        if (captures_.size() > 20000) return;
        auto c = std::make_unique<Capture>(Capture{port, std::vector<uint32_t>(frames + 1, 0xDEADBEEF), {}});
        ASSERT_EQ(setCaptureBuffer(c->buffer.data(), int32_t(frames * 4 + 2), port), ASE_OK);
        // The port's previous buffer is ours again: it must not change from now on.
        if (Capture* previous = last_[port]) previous->final = previous->buffer;
        last_[port] = c.get();
        captures_.push_back(std::move(c));
    }

    void checkCaptures() {
        for (const auto& c : captures_) {
            const std::vector<uint32_t>& b = c->buffer;
            if (!c->final.empty()) {
                ASSERT_EQ(b, c->final) << "written after it was taken back";
            }
            // Whole periods from frame 0 on, in consecutive periods, then zeros; the two
            // trailing bytes of the last sample are never written.
            size_t i = 0;
            uint32_t period = 0;
            while (i + 1 < b.size() && b[i] != 0) {
                const uint32_t p = b[i] >> 8, f = b[i] & 0xFF;
                if (i == 0) period = p;
                ASSERT_EQ(f, i % kFrames) << "capture at " << i;
                ASSERT_EQ(p, period + i / kFrames) << "capture at " << i;
                ++i;
            }
            for (; i + 1 < b.size(); ++i) ASSERT_EQ(b[i], 0u) << "gap at " << i;
            ASSERT_EQ(b.back(), 0xDEAD0000u) << "zeroed, never captured into";
        }
    }

    struct Capture {
        int port;
        std::vector<uint32_t> buffer;
        std::vector<uint32_t> final;
    };

    std::vector<uint32_t> halves_[kOutputs + kInputs][2];
    std::atomic<uint32_t> lengths_[kPlayPorts][kMaxTag + 1];
    PortCheck checks_[kOutputs];
    std::vector<std::unique_ptr<Capture>> captures_;
    Capture* last_[kInputs] = {};
    std::atomic<bool> done_{false};
    std::atomic<bool> failed_{false};
};

TEST_F(HandoverStress, EveryByteThatReachesTheDriverIsAllowedAndEveryCopyIsReleasedOnce) {
    std::thread app([this] { application(); });
    std::thread drv([this] { driver(); });
    drv.join();
    app.join();
    stopPlayback();
    stopCapture();
    for (int k = 0; k < kPortsPerDirection; ++k) resetPlaybackPort(k);
    freeRetiredCopies();
    EXPECT_EQ(sim::liveHeapBlocks(), 0);
    checkCaptures();
}

}  // namespace
}  // namespace tg
