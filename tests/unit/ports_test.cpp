// The port tables: hand-over, start, stop, reset and the per-port queries.
#include <initializer_list>
#include <memory>

#include "stream_fixture.h"

namespace tg::test {
namespace {

class Ports : public StreamFixture {
protected:
    void SetUp() override { setUpStream(2, 2, 4, 2, 2); }  // spans of 8 bytes

    // Port 0's output, period by period, until the port is idle.
    Bytes playUntilIdle() {
        Bytes played;
        while (portPlaying(0)) {
            const Bytes out = period(0);
            played.insert(played.end(), out.begin(), out.end());
        }
        return played;
    }
};

Bytes joined(std::initializer_list<const Bytes*> parts, size_t size) {
    Bytes all;
    for (const Bytes* part : parts) all.insert(all.end(), part->begin(), part->end());
    all.resize(size, 0);
    return all;
}

TEST_F(Ports, ArgumentsOutsideTheTableAreRefusedAndChangeNothing) {
    const Bytes data = pattern(8, 1);
    Bytes buffer(8, 0x33);
    for (int32_t port : {-1, kPorts, 64, INT32_MIN}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(setPlayBuffer(data.data(), 8, port), ASE_InvalidParameter);
        EXPECT_EQ(setCaptureBuffer(buffer.data(), 8, port), ASE_InvalidParameter);
        EXPECT_FALSE(portPlaying(port));
        EXPECT_FALSE(portCapturing(port));
    }
    EXPECT_EQ(setPlayBuffer(nullptr, 8, 0), ASE_InvalidParameter);
    EXPECT_EQ(setCaptureBuffer(nullptr, 8, 0), ASE_InvalidParameter);
    EXPECT_EQ(setCaptureBuffer(buffer.data(), -1, 0), ASE_InvalidParameter);
    EXPECT_EQ(setPlayBuffer(data.data(), -1, 0), ASE_InvalidParameter);
    EXPECT_EQ(buffer, Bytes(8, 0x33)) << "a refused buffer is not touched";
    EXPECT_EQ(sim::liveHeapBlocks(), 0);
    EXPECT_EQ(setPlayBuffer(data.data(), 8, kPorts - 1), ASE_OK) << "the last port is valid";
    EXPECT_TRUE(portPlaying(kPorts - 1));
}

TEST_F(Ports, ANegativeLengthLeavesTheQueuedCopyInPlace) {
    const Bytes a = pattern(8, 1), b = pattern(8, 2);
    ASSERT_EQ(setPlayBuffer(a.data(), 8, 0), ASE_OK);
    ASSERT_EQ(setPlayBuffer(b.data(), 8, 0), ASE_OK);
    EXPECT_EQ(setPlayBuffer(a.data(), -8, 0), ASE_InvalidParameter);
    EXPECT_EQ(sim::liveHeapBlocks(), 2);
    setRunning(playbackRunning);
    EXPECT_EQ(period(0), a);
    EXPECT_EQ(period(0), b) << "the queued copy plays next";
}

TEST_F(Ports, CaptureNeedsAnInputSampleWidth) {
    hostState.inputSampleBytes = 0;
    openHandBuiltStream();
    Bytes buffer(8, 0x33);
    EXPECT_EQ(setCaptureBuffer(buffer.data(), 8, 0), ASE_InvalidParameter);
    EXPECT_EQ(buffer, Bytes(8, 0x33));
    EXPECT_FALSE(portCapturing(0));
}

TEST_F(Ports, AHandOverActivatesThePortButNotTheFlag) {
    EXPECT_FALSE(portPlaying(0));
    EXPECT_FALSE(playing());
    const Bytes data = pattern(8, 1);
    Bytes caller = data;
    ASSERT_EQ(setPlayBuffer(caller.data(), 8, 0), ASE_OK);
    EXPECT_TRUE(portPlaying(0));
    EXPECT_FALSE(playing());
    std::fill(caller.begin(), caller.end(), 0);  // the caller reuses its buffer at once
    setRunning(playbackRunning);
    EXPECT_EQ(period(0), data) << "the library plays its own copy";
}

TEST_F(Ports, TheLatestHandOverWinsThePendingSlot) {
    const Bytes a = pattern(8, 1), b = pattern(8, 2), c = pattern(8, 3);
    ASSERT_EQ(setPlayBuffer(a.data(), 8, 0), ASE_OK);
    ASSERT_EQ(setPlayBuffer(b.data(), 8, 0), ASE_OK);
    ASSERT_EQ(setPlayBuffer(c.data(), 8, 0), ASE_OK);
    EXPECT_EQ(sim::liveHeapBlocks(), 3) << "the older pending copy goes unplayed to the pool";
    setRunning(playbackRunning);
    EXPECT_EQ(period(0), a);
    EXPECT_EQ(period(0), c);
    EXPECT_FALSE(portPlaying(0));
}

TEST_F(Ports, AnEmptyCopyIsActiveUntilTheNextPeriod) {
    const unsigned char none = 0;
    ASSERT_EQ(setPlayBuffer(&none, 0, 0), ASE_OK);
    EXPECT_TRUE(portPlaying(0));
    setRunning(playbackRunning);
    EXPECT_EQ(period(0), Bytes(8, 0));
    EXPECT_FALSE(portPlaying(0));
}

TEST_F(Ports, StopWhileNotRunningChangesNothing) {
    const Bytes data = pattern(8, 1);
    Bytes buffer(8);
    ASSERT_EQ(setPlayBuffer(data.data(), 8, 0), ASE_OK);
    ASSERT_EQ(setCaptureBuffer(buffer.data(), 8, 0), ASE_OK);
    stopPlayback();
    stopCapture();
    EXPECT_TRUE(portPlaying(0));
    EXPECT_TRUE(portCapturing(0));
    EXPECT_EQ(sim::liveHeapBlocks(), 1);
}

// An application that armed capture ports and gave up before starting (an error, a cancel)
// disarms them with a start and a stop, frees the buffers, and captures on other ones: the
// freed buffers are never written (a write would be a use after free under AddressSanitizer).
TEST_F(Ports, ArmedButNeverStartedPortsAreDisarmedByAStartAndAStop) {
    auto armed = std::make_unique<Bytes>(16);
    ASSERT_EQ(setCaptureBuffer(armed->data(), 16, 0), ASE_OK);
    ASSERT_EQ(setCaptureBuffer(armed->data() + 8, 8, 1), ASE_OK);
    stopCapture();  // not capturing: changes nothing, the ports stay armed
    EXPECT_TRUE(portCapturing(0));
    setCaptureRunning();
    EXPECT_TRUE(stopCapture());
    EXPECT_FALSE(portCapturing(0));
    EXPECT_FALSE(portCapturing(1));
    armed.reset();
    Bytes next(16, 0xEE);
    ASSERT_EQ(setCaptureBuffer(next.data(), 16, 1), ASE_OK);
    setCaptureRunning();
    feedInput(0, Bytes(8, 0x11));
    feedInput(1, Bytes(8, 0x22));
    period();
    EXPECT_EQ(Bytes(next.begin(), next.begin() + 8), Bytes(8, 0x22));
    EXPECT_FALSE(portCapturing(0));
    stopCapture();
}

TEST_F(Ports, StopKeepsTheLeftoverPendingCopyForTheNextHandOver) {
    const Bytes a = pattern(8, 1), leftover = pattern(8, 2), fresh = pattern(8, 3);
    ASSERT_EQ(setPlayBuffer(a.data(), 8, 0), ASE_OK);
    ASSERT_EQ(setPlayBuffer(leftover.data(), 8, 0), ASE_OK);
    setRunning(playbackRunning);
    stopPlayback();
    EXPECT_FALSE(playing());
    EXPECT_FALSE(portPlaying(0));
    EXPECT_EQ(sim::liveHeapBlocks(), 1) << "only the current copy is released";
    ASSERT_EQ(setPlayBuffer(fresh.data(), 8, 0), ASE_OK);
    setRunning(playbackRunning);
    EXPECT_EQ(period(0), fresh);
    EXPECT_EQ(period(0), leftover);
    EXPECT_FALSE(portPlaying(0));
}

// A refused hand-over leaves the port exactly as before: the pending copy it would have
// replaced still follows the current one.
TEST_F(Ports, FailedAllocation) {
    const Bytes a = pattern(8, 1), b = pattern(8, 2), longer = pattern(600, 3);
    sim::failCalls(sim::Call::HeapAlloc);
    EXPECT_EQ(setPlayBuffer(a.data(), 8, 0), ASE_NoMemory);
    EXPECT_FALSE(portPlaying(0)) << "an idle port stays idle";

    ASSERT_EQ(setPlayBuffer(a.data(), 8, 0), ASE_OK);
    ASSERT_EQ(setPlayBuffer(b.data(), 8, 0), ASE_OK);
    sim::failCalls(sim::Call::HeapAlloc);
    EXPECT_EQ(setPlayBuffer(longer.data(), 600, 0), ASE_NoMemory);
    EXPECT_EQ(sim::liveHeapBlocks(), 2) << "the older pending copy stays";
    setRunning(playbackRunning);
    const Bytes played = playUntilIdle();
    EXPECT_EQ(played, joined({&a, &b}, 16)) << "the current copy, then the pending one";
}

// The window in which the current copy runs out falls inside the hand-over's allocation of
// the replacing copy: the switch still finds the older pending copy and plays it without a
// gap, and the new copy follows it.
TEST_F(Ports, AReplacementWhoseAllocationSpansTheRunOutLeavesNoGap) {
    const Bytes a = pattern(4, 1), b = pattern(8, 2), c = pattern(600, 3);
    ASSERT_EQ(setPlayBuffer(a.data(), 4, 0), ASE_OK);
    ASSERT_EQ(setPlayBuffer(b.data(), 8, 0), ASE_OK);
    setRunning(playbackRunning);
    Bytes first;
    sim::onNextCall(sim::Call::HeapAlloc, [&] { first = period(0); });
    ASSERT_EQ(setPlayBuffer(c.data(), 600, 0), ASE_OK);  // fits no block: it allocates
    ASSERT_EQ(first.size(), 8u) << "the period ran inside the hand-over";
    Bytes played = first;
    const Bytes rest = playUntilIdle();
    played.insert(played.end(), rest.begin(), rest.end());
    EXPECT_EQ(played, joined({&a, &b, &c}, played.size()));
}

// The block of a pending copy that a hand-over replaced serves the next hand-over whose bytes
// fit it (no more than a quarter smaller): no heap call, and the new bytes play.
TEST_F(Ports, AReplacedPendingCopysBlockServesTheNextHandOverOfAFittingSize) {
    const Bytes a = pattern(2048, 1), b = pattern(2048, 2), c = pattern(1200, 3);
    const Bytes d = pattern(1800, 4), e = pattern(2100, 5);
    ASSERT_EQ(setPlayBuffer(a.data(), 2048, 0), ASE_OK);
    ASSERT_EQ(setPlayBuffer(b.data(), 2048, 0), ASE_OK);
    ASSERT_EQ(setPlayBuffer(c.data(), 1200, 0), ASE_OK);  // b's block goes to the pool
    const int allocs = sim::callCount(sim::Call::HeapAlloc);
    const int frees = sim::callCount(sim::Call::HeapFree);
    ASSERT_EQ(setPlayBuffer(d.data(), 1800, 0), ASE_OK);
    EXPECT_EQ(sim::callCount(sim::Call::HeapAlloc), allocs) << "d fits b's block";
    EXPECT_EQ(sim::callCount(sim::Call::HeapFree), frees);
    ASSERT_EQ(setPlayBuffer(e.data(), 2100, 0), ASE_OK);  // longer: a block of its own
    EXPECT_EQ(sim::callCount(sim::Call::HeapAlloc), allocs + 1);
    EXPECT_EQ(sim::liveHeapBlocks(), 4) << "current, pending and the two replaced ones pooled";
    setRunning(playbackRunning);
    const Bytes played = playUntilIdle();
    EXPECT_EQ(played, joined({&a, &e}, played.size()));
}

TEST_F(Ports, SetCaptureBufferZeroesEveryByteItIsGiven) {
    Bytes buffer(9, 0x77);  // four samples and one byte
    ASSERT_EQ(setCaptureBuffer(buffer.data(), 9, 0), ASE_OK);
    EXPECT_EQ(buffer, Bytes(9, 0));
    EXPECT_EQ(capturePorts[0].framesLeft, 4);

    Bytes tiny(1, 0x77);  // shorter than a sample: armed with no frames
    ASSERT_EQ(setCaptureBuffer(tiny.data(), 1, 1), ASE_OK);
    EXPECT_TRUE(portCapturing(1));
    setRunning(captureRunning);
    feedInput(1, pattern(8, 5));
    period();
    EXPECT_FALSE(portCapturing(1));
    EXPECT_EQ(tiny, Bytes(1, 0));
}

TEST_F(Ports, ReArmingACapturingPortRestartsIntoTheNewBuffer) {
    Bytes first(16), second(16);
    ASSERT_EQ(setCaptureBuffer(first.data(), 16, 0), ASE_OK);
    setRunning(captureRunning);
    const Bytes in1 = pattern(8, 1), in2 = pattern(8, 2);
    feedInput(0, in1);
    period();
    ASSERT_EQ(setCaptureBuffer(second.data(), 16, 0), ASE_OK);
    EXPECT_TRUE(capturing()) << "the re-arm does not end capture";
    feedInput(0, in2);
    period();
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 8), in1);
    EXPECT_EQ(Bytes(first.begin() + 8, first.end()), Bytes(8, 0)) << "old buffer keeps its part";
    EXPECT_EQ(Bytes(second.begin(), second.begin() + 8), in2);
    EXPECT_TRUE(portCapturing(0));
}

TEST_F(Ports, FlagsFallBackByThemselvesWhenEverythingIsDone) {
    const Bytes data = pattern(8, 1);
    Bytes buffer(8);
    ASSERT_EQ(setPlayBuffer(data.data(), 8, 1), ASE_OK);
    ASSERT_EQ(setCaptureBuffer(buffer.data(), 8, 1), ASE_OK);
    setRunning(playbackRunning);
    setRunning(captureRunning);
    period();
    EXPECT_FALSE(playing());
    EXPECT_FALSE(capturing());
    ASSERT_EQ(setPlayBuffer(data.data(), 8, 0), ASE_OK);
    stopPlayback();  // nothing running: the new hand-over stays
    EXPECT_TRUE(portPlaying(0));
}

TEST_F(Ports, ResetEmptiesAPortAndReleasesBothCopies) {
    const Bytes a = pattern(8, 1);
    Bytes buffer(8);
    ASSERT_EQ(setPlayBuffer(a.data(), 8, 3), ASE_OK);
    ASSERT_EQ(setPlayBuffer(a.data(), 8, 3), ASE_OK);
    ASSERT_EQ(setCaptureBuffer(buffer.data(), 8, 3), ASE_OK);
    resetPlaybackPort(3);
    resetCapturePort(3);
    EXPECT_FALSE(portPlaying(3));
    EXPECT_FALSE(portCapturing(3));
    EXPECT_EQ(sim::liveHeapBlocks(), 0);
}

}  // namespace
}  // namespace tg::test
