// Queued capture under fire: an application thread queues capture buffers of random sizes at
// random moments (early, late, twice in a row to replace one) while a driver thread switches
// freely. Afterwards every buffer that capture reached holds consecutive frames, the gaps
// between consecutive buffers add up to exactly the overrun the port reports, and no replaced
// or taken-back buffer was ever written.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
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

constexpr int kInputs = 2;
constexpr int32_t kFrames = 16;  // per period, 4-byte samples
constexpr int kBuffersPerPort = 6000;

class CaptureQueueStress : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        test::openStream(0, kInputs, kFrames, halves_);
    }

    void driver() {
        uint32_t next[kInputs] = {1, 1};
        for (uint64_t n = 0; !appDone_; ++n) {
            const int half = n & 1;
            for (int j = 0; j < kInputs; ++j)
                for (int32_t f = 0; f < kFrames; ++f) halves_[j][half][f] = next[j]++;
            bufferSwitchTimeInfo(nullptr, half, 0);
        }
    }

    struct Port {
        std::deque<std::vector<uint32_t>> buffers;  // stable addresses
        std::vector<std::vector<uint32_t>*> chain;  // in the order capture meets them
        std::vector<std::vector<uint32_t>*> replaced;
        int32_t seen = 0;
    };

    std::vector<uint32_t>* fresh(Port& p, std::mt19937& random) {
        p.buffers.emplace_back(1 + random() % (3 * kFrames), 0xDEADBEEFu);
        return &p.buffers.back();
    }

    int32_t queue(int port, std::vector<uint32_t>* b) {
        const int32_t rc = queueCaptureBuffer(b->data(), int32_t(b->size() * 4), port);
        if (!isRunning(captureRunning)) setRunning(captureRunning);
        return rc;
    }

    void application() {
        std::mt19937 random(7);
        Port* ports = ports_;
        for (int k = 0; k < kInputs; ++k) {
            std::vector<uint32_t>* b = fresh(ports[k], random);
            ASSERT_EQ(queue(k, b), ASE_OK);
            ports[k].chain.push_back(b);
        }
        for (bool more = true; more;) {
            more = false;
            for (int k = 0; k < kInputs; ++k) {
                Port& p = ports[k];
                if (p.buffers.size() >= kBuffersPerPort) continue;
                more = true;
                const int32_t completed = captureProgress(k, nullptr);
                // Queue when the slot is free: the port moved on, or ran out; sometimes late.
                if (completed == p.seen && portCapturing(k) && p.chain.size() > 1) continue;
                if (random() % 8 == 0) std::this_thread::yield();
                p.seen = completed;
                // Sometimes twice in a row: the second may replace the first.
                for (int n = random() % 16 ? 1 : 2; n; --n) {
                    std::vector<uint32_t>* b = fresh(p, random);
                    const int32_t rc = queue(k, b);
                    ASSERT_GE(rc, 0);
                    if (rc == kCaptureReplaced) {
                        p.replaced.push_back(p.chain.back());
                        p.chain.pop_back();
                    }
                    p.chain.push_back(b);
                }
            }
        }
        appDone_ = true;
    }

    void check(int k) {
        const Port& p = ports_[k];
        for (const auto* b : p.replaced)
            for (uint32_t v : *b) ASSERT_EQ(v, 0u) << "a replaced buffer was written";
        int64_t gaps = 0;
        uint32_t last = 0;  // the last frame seen, 0 before the first
        bool ended = false;  // a buffer that capture did not fill: nothing after it
        for (size_t i = 0; i < p.chain.size(); ++i) {
            const std::vector<uint32_t>& b = *p.chain[i];
            size_t f = 0;
            for (; f < b.size() && b[f] != 0; ++f) {
                ASSERT_FALSE(ended) << "buffer " << i << " written after an unfilled one";
                if (f == 0) {
                    ASSERT_GT(b[0], last) << "buffer " << i;
                    if (last) gaps += b[0] - last - 1;
                } else {
                    ASSERT_EQ(b[f], b[f - 1] + 1) << "buffer " << i << " frame " << f;
                }
                last = b[f];
            }
            if (f < b.size()) ended = true;
            for (; f < b.size(); ++f) ASSERT_EQ(b[f], 0u) << "buffer " << i << " frame " << f;
        }
        EXPECT_EQ(gaps, captureOverrun(k)) << "the frames lost are exactly the overrun";
    }

    std::vector<uint32_t> halves_[kInputs][2];
    Port ports_[kInputs];
    std::atomic<bool> appDone_{false};
};

TEST_F(CaptureQueueStress, EveryFrameOnceInOrderAndTheOverrunExact) {
    std::thread drv([this] { driver(); });
    std::thread app([this] { application(); });
    app.join();
    drv.join();
    stopCapture();
    for (int k = 0; k < kInputs; ++k) {
        SCOPED_TRACE(k);
        check(k);
    }
}

}  // namespace
}  // namespace tg
