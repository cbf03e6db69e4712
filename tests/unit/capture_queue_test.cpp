// Gapless capture through queued buffers: frame-exact over long takes, a queued buffer
// replaced before capture reaches it, frames that find no buffer counted as overrun, and the
// take-back rules for the queued buffer.
#include "stream/capture_queue.h"

#include <cstdint>
#include <deque>
#include <vector>

#include "stream_fixture.h"

namespace tg::test {
namespace {

using Frames = std::vector<uint32_t>;

class CaptureQueue : public StreamFixture {
protected:
    static constexpr int32_t kFrames = 256;

    void SetUp() override { setUpStream(0, 1, kFrames, 4, 4); }

    // One period whose input frames are numbered on from 1 (0 is what a zeroed buffer holds).
    void period() {
        Bytes in(kFrames * 4);
        for (int32_t f = 0; f < kFrames; ++f) {
            const uint32_t v = ++fed_;
            std::memcpy(&in[f * 4], &v, 4);
        }
        feedInput(0, in);
        StreamFixture::period();
    }

    static int32_t queue(Frames& b) {
        return queueCaptureBuffer(b.data(), int32_t(b.size() * 4), 0);
    }
    static int32_t completed() { return captureProgress(0, nullptr); }

    uint32_t fed_ = 0;
};

TEST_F(CaptureQueue, LongTakesAreFrameExact) {
    // Five minutes at 48 kHz, with buffers of one and a half periods and of exactly one.
    constexpr int kPeriods = 48000 * 300 / kFrames;
    for (int32_t frames : {kFrames * 3 / 2, kFrames}) {
        SCOPED_TRACE(frames);
        fed_ = 0;
        Frames ring[3] = {Frames(frames), Frames(frames), Frames(frames)};
        ASSERT_EQ(queue(ring[0]), ASE_OK);  // an idle port: armed
        ASSERT_EQ(queue(ring[1]), ASE_OK);  // queued behind it
        setRunning(captureRunning);
        uint32_t expected = 1;
        int32_t done = 0, next = 2;
        for (int p = 0; p < kPeriods; ++p) {
            period();
            for (const int32_t now = completed(); done < now; ++done) {
                const Frames& b = ring[done % 3];
                for (int32_t f = 0; f < frames; ++f, ++expected)
                    if (b[f] != expected) {
                        ASSERT_EQ(b[f], expected) << "buffer " << done << " frame " << f;
                    }
                ASSERT_EQ(queue(ring[next++ % 3]), ASE_OK);
            }
        }
        EXPECT_EQ(captureOverrun(0), 0);
        EXPECT_GE(done, kPeriods * kFrames / frames - 1);
        int32_t inCurrent = -1;
        captureProgress(0, &inCurrent);
        EXPECT_EQ(int64_t(done) * frames + inCurrent, int64_t(kPeriods) * kFrames);
        stopCapture();
    }
}

TEST_F(CaptureQueue, AQueuedBufferCanBeReplacedUntilCaptureReachesIt) {
    Frames a(2 * kFrames), b(kFrames), c(kFrames);
    ASSERT_EQ(queue(a), ASE_OK);
    ASSERT_EQ(queue(b), ASE_OK);
    ASSERT_EQ(queue(c), kCaptureReplaced);
    std::fill(b.begin(), b.end(), 0x55u);  // the caller's again
    setRunning(captureRunning);
    period();
    period();
    EXPECT_EQ(completed(), 1);
    period();
    EXPECT_EQ(completed(), 2);
    EXPECT_EQ(b, Frames(kFrames, 0x55u)) << "a replaced buffer is never written";
    EXPECT_EQ(c.front(), uint32_t(2 * kFrames + 1)) << "c follows a without a gap";
    EXPECT_EQ(c.back(), uint32_t(3 * kFrames));
    EXPECT_FALSE(portCapturing(0));
    EXPECT_EQ(captureOverrun(0), 0) << "a take that ends without a queued buffer loses nothing";
}

TEST_F(CaptureQueue, FramesThatFindNoBufferAreCountedExactly) {
    // Buffers of 100 frames: two of them hold 200 of a period's 256 frames.
    constexpr int32_t kShort = 100;
    std::vector<Frames> taken;
    auto queueTwo = [&] {
        taken.emplace_back(kShort);
        ASSERT_EQ(queue(taken.back()), ASE_OK);
        taken.emplace_back(kShort);
        ASSERT_EQ(queue(taken.back()), ASE_OK);
        if (!capturing()) setRunning(captureRunning);
    };
    taken.reserve(64);
    queueTwo();
    // A break is counted when the next buffer continues the port, in its first period.
    int64_t counted = 0, pending = 0;
    for (int p = 0; p < 10; ++p) {
        period();
        counted += pending;
        EXPECT_EQ(captureOverrun(0), counted) << p;
        EXPECT_FALSE(portCapturing(0)) << "two short buffers run full in one period";
        pending = kFrames - 2 * kShort;
        if (p == 4) {  // late for two periods
            period();
            period();
            pending += 2 * kFrames;
        }
        queueTwo();
    }
    period();
    EXPECT_EQ(captureOverrun(0), counted + pending);
    EXPECT_EQ(counted + pending, 10 * (kFrames - 2 * kShort) + 2 * kFrames);
    // Each buffer holds the frames it was given, in order.
    uint32_t first = 1;
    for (size_t i = 0; i + 1 < taken.size(); i += 2) {
        SCOPED_TRACE(i);
        EXPECT_EQ(taken[i].front(), first);
        EXPECT_EQ(taken[i].back(), first + kShort - 1);
        EXPECT_EQ(taken[i + 1].front(), first + kShort);
        first += kFrames * (i == 8 ? 3 : 1);
    }
}

TEST_F(CaptureQueue, APortWithoutAChannelMovesThroughItsBuffersAsAChannelDoes) {
    // Port 0 is the stream's one input; port 1 has no channel and moves at its width. Fed the
    // same chain of buffers, both count the same buffers, frames and overrun in every period.
    for (int32_t frames : {kFrames * 3 / 2, 100, 1}) {
        SCOPED_TRACE(frames);
        std::deque<Frames> chain[2];
        auto queueOn = [&](int32_t port) {
            chain[port].emplace_back(frames);
            return queueCaptureBuffer(chain[port].back().data(), frames * 4, port);
        };
        for (int32_t port : {0, 1}) {
            ASSERT_EQ(queueOn(port), ASE_OK);
            ASSERT_EQ(queueOn(port), ASE_OK);
        }
        setRunning(captureRunning);
        const int64_t before[2] = {captureOverrun(0), captureOverrun(1)};  // since Prepare
        auto lost = [&](int32_t port) { return captureOverrun(port) - before[port]; };
        int32_t seen[2] = {0, 0};
        for (int p = 0; p < 40; ++p) {
            period();
            int32_t inCurrent[2] = {-1, -1}, done[2];
            for (int32_t port : {0, 1}) {
                done[port] = captureProgress(port, &inCurrent[port]);
                if (!portCapturing(port)) {  // ran out: continued by two buffers
                    seen[port] = done[port];
                    ASSERT_EQ(queueOn(port), ASE_OK);
                    ASSERT_EQ(queueOn(port), ASE_OK);
                }
                // One buffer queued for each completed, but now and then none, so that the
                // port runs out.
                for (; seen[port] < done[port]; ++seen[port]) {
                    if (p % 8 != 3) {
                        ASSERT_EQ(queueOn(port), ASE_OK);
                    }
                }
            }
            if (!capturing()) setRunning(captureRunning);
            ASSERT_EQ(done[1], done[0]) << "period " << p;
            ASSERT_EQ(inCurrent[1], inCurrent[0]) << "period " << p;
            ASSERT_EQ(lost(1), lost(0)) << "period " << p;
        }
        EXPECT_GT(lost(0), 0);
        stopCapture();
        fed_ = 0;
    }
}

TEST_F(CaptureQueue, AStopEndsTheTakeWhetherTheLastBufferRanFullBeforeItOrNot) {
    // A take of one buffer stopped a period before it runs full (capture still running), or
    // just after (the switch ended capture itself): either way a buffer queued after the stop
    // starts a take of its own, with nothing counted for the periods in between.
    for (int periodsBeforeStop : {0, 1}) {
        SCOPED_TRACE(periodsBeforeStop);
        Frames a(kFrames), b(kFrames);
        ASSERT_EQ(queue(a), ASE_OK);
        setRunning(captureRunning);
        for (int p = 0; p < periodsBeforeStop; ++p) period();
        EXPECT_TRUE(stopCapture());
        const int64_t lost = captureOverrun(0);
        for (int p = 0; p < 10; ++p) period();  // the stream goes on without the take
        ASSERT_EQ(queue(b), ASE_OK);
        setRunning(captureRunning);
        period();
        EXPECT_EQ(captureOverrun(0), lost);
        EXPECT_EQ(completed(), 1) << "b's take completed its first buffer";
        EXPECT_EQ(b.front(), fed_ - kFrames + 1);
        stopCapture();
    }
}

TEST_F(CaptureQueue, ProgressCountsBuffersAndFramesInTheCurrentOne) {
    Frames a(kFrames / 2 * 3), b(kFrames * 2);
    ASSERT_EQ(queue(a), ASE_OK);
    ASSERT_EQ(queue(b), ASE_OK);
    setRunning(captureRunning);
    int32_t inCurrent = -1;
    EXPECT_EQ(captureProgress(0, &inCurrent), 0);
    EXPECT_EQ(inCurrent, 0);
    period();
    EXPECT_EQ(captureProgress(0, &inCurrent), 0);
    EXPECT_EQ(inCurrent, kFrames);
    period();
    EXPECT_EQ(captureProgress(0, &inCurrent), 1);
    EXPECT_EQ(inCurrent, kFrames / 2);
    EXPECT_EQ(captureProgress(-1, &inCurrent), ASE_InvalidParameter);
    EXPECT_EQ(captureProgress(kPorts, nullptr), ASE_InvalidParameter);
    EXPECT_EQ(captureOverrun(kPorts), ASE_InvalidParameter);
    // A fresh arm starts the count again.
    Frames c(kFrames);
    ASSERT_EQ(setCaptureBuffer(c.data(), kFrames * 4, 0), ASE_OK);
    EXPECT_EQ(captureProgress(0, &inCurrent), 0);
}

TEST_F(CaptureQueue, BadArgumentsAreRefusedAsSetCaptureBufferRefusesThem) {
    Frames b(8, 7);
    for (int32_t port : {-1, kPorts}) EXPECT_EQ(queueCaptureBuffer(b.data(), 32, port), -998);
    EXPECT_EQ(queueCaptureBuffer(nullptr, 32, 0), -998);
    EXPECT_EQ(queueCaptureBuffer(b.data(), -4, 0), -998);
    EXPECT_EQ(b, Frames(8, 7));
    EXPECT_FALSE(portCapturing(0));
}

TEST_F(CaptureQueue, NoBufferIsWrittenAfterItWasTakenBack) {
    struct Case {
        const char* name;
        void (*takeBack)(Frames& fresh);
    } cases[] = {
        {"StopCapture", [](Frames&) { stopCapture(); }},
        {"SetCaptureBuffer", [](Frames& fresh) {
             ASSERT_EQ(setCaptureBuffer(fresh.data(), int32_t(fresh.size() * 4), 0), ASE_OK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frames current(kFrames * 3 / 2), queued(kFrames * 4), fresh(kFrames * 8);
        ASSERT_EQ(queue(current), ASE_OK);
        ASSERT_EQ(queue(queued), ASE_OK);
        setRunning(captureRunning);
        period();
        c.takeBack(fresh);
        const Frames currentThen = current, queuedThen = queued;
        setRunning(captureRunning);
        for (int p = 0; p < 4; ++p) period();
        EXPECT_EQ(current, currentThen);
        EXPECT_EQ(queued, queuedThen);
        EXPECT_EQ(queued, Frames(queued.size(), 0u));
        stopCapture();
    }
}

}  // namespace
}  // namespace tg::test
