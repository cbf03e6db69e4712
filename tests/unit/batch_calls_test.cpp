// PlayBuff and CaptureBuff against the ports and a stepped buffer switch (32-bit profile).
#if TONEGATE_PROFILE == 32

#include "stream/batch_calls.h"

#include "tests/unit/batch_fixture.h"

namespace tg {
namespace {

enum class Direction { Play, Capture };

int32_t batchCall(Direction d, const BuffEntry* entries, int32_t count) {
    return d == Direction::Play ? playBuff(entries, count) : captureBuff(entries, count);
}
bool portActive(Direction d, int32_t port) {
    return d == Direction::Play ? portPlaying(port) : portCapturing(port);
}
bool running(Direction d) {
    return isRunning(d == Direction::Play ? playbackRunning : captureRunning);
}

using BatchCalls = BatchFixture;

// --- A refused entry ends the call ------------------------------------------------------

struct Refusal {
    const char* name;
    Direction direction;
    int32_t port;
    int32_t len;
    bool nullBuffer;
    int32_t result;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class BatchRefusal : public BatchFixture, public testing::WithParamInterface<Refusal> {};

// Entries: port 0, then the refused one, then port 1. Every buffer holds a pattern, so a byte
// written into an entry that is never applied shows.
TEST_P(BatchRefusal, EarlierEntriesStayHandedOverLaterOnesAreUntouched) {
    const Refusal& c = GetParam();
    Bytes buffers[3] = {pattern(16, 0x10), pattern(16, 0x20), pattern(16, 0x30)};
    const Bytes before[3] = {buffers[0], buffers[1], buffers[2]};
    const BuffEntry entries[3] = {
        {buffers[0].data(), 16, 0},
        {c.nullBuffer ? nullptr : buffers[1].data(), c.len, c.port},
        {buffers[2].data(), 16, 1},
    };

    EXPECT_EQ(batchCall(c.direction, entries, 3), c.result);

    EXPECT_TRUE(portActive(c.direction, 0));
    EXPECT_FALSE(portActive(c.direction, 1));
    if (validPort(c.port)) {
        EXPECT_FALSE(portActive(c.direction, c.port));
    }
    EXPECT_FALSE(running(c.direction));
    EXPECT_EQ(buffers[1], before[1]);
    EXPECT_EQ(buffers[2], before[2]);
    if (c.direction == Direction::Play) {
        EXPECT_EQ(sim::liveHeapBlocks(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRefusal,
    testing::Values(
        // PlayBuff answers a port out of range with the port number itself.
        Refusal{"PlayPort40", Direction::Play, 40, 16, false, 40},
        Refusal{"PlayPortMinus5", Direction::Play, -5, 16, false, -5},
        Refusal{"PlayPort32", Direction::Play, 32, 16, false, 32},
        Refusal{"PlayNullBuffer", Direction::Play, 5, 16, true, -998},
        Refusal{"PlayNegativeLen", Direction::Play, 5, -1, false, -998},
        Refusal{"CapturePort40", Direction::Capture, 40, 16, false, -998},
        Refusal{"CapturePortMinus5", Direction::Capture, -5, 16, false, -998},
        Refusal{"CapturePort32", Direction::Capture, 32, 16, false, -998},
        Refusal{"CaptureNullBuffer", Direction::Capture, 5, 16, true, -998},
        Refusal{"CaptureNegativeLen", Direction::Capture, 5, -1, false, -998}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// --- Accepted calls --------------------------------------------------------------------

TEST_F(BatchCalls, EveryEntryHandedOverThenTheDirectionRuns) {
    for (Direction d : {Direction::Play, Direction::Capture}) {
        SCOPED_TRACE(d == Direction::Play ? "PlayBuff" : "CaptureBuff");
        Bytes a = pattern(16, 1), b = pattern(16, 2);
        const BuffEntry entries[2] = {{a.data(), 16, 0}, {b.data(), 16, 31}};
        EXPECT_EQ(batchCall(d, entries, 2), 0);
        EXPECT_TRUE(portActive(d, 0));
        EXPECT_TRUE(portActive(d, 31));
        EXPECT_TRUE(running(d));
        emptyPorts();
    }
}

TEST_F(BatchCalls, NoEntriesStillStartTheDirection) {
    struct Case { Direction direction; int32_t count; };
    for (const Case& c : {Case{Direction::Play, 0}, Case{Direction::Play, -3},
                          Case{Direction::Capture, 0}, Case{Direction::Capture, -3}}) {
        SCOPED_TRACE(testing::Message() << (c.direction == Direction::Play ? "Play" : "Capture")
                                        << " count " << c.count);
        Bytes data = pattern(16, 1);
        const BuffEntry unused = {data.data(), 16, 0};
        EXPECT_EQ(batchCall(c.direction, &unused, c.count), 0);
        EXPECT_FALSE(portActive(c.direction, 0));
        EXPECT_EQ(data, pattern(16, 1));
        EXPECT_TRUE(running(c.direction));
        step();  // nothing active: the switch clears the flag again
        EXPECT_FALSE(running(c.direction));
    }
}

TEST_F(BatchCalls, NullEntriesAreRefusedBeforeAnything) {
    EXPECT_EQ(playBuff(nullptr, 1), -998);
    EXPECT_EQ(captureBuff(nullptr, 1), -998);
    EXPECT_FALSE(running(Direction::Play));
    EXPECT_FALSE(running(Direction::Capture));
    EXPECT_FALSE(logExists());
}

// --- PlayBuff --------------------------------------------------------------------------

TEST_F(BatchCalls, PlayBuffAllocationFailureLeavesLaterEntriesUntouched) {
    Bytes data = pattern(16, 1);
    const BuffEntry entries[3] = {{data.data(), 16, 0}, {data.data(), 16, 1}, {data.data(), 16, 2}};
    sim::failCalls(sim::Call::HeapAlloc, 1, 1);

    EXPECT_EQ(playBuff(entries, 3), -994);

    EXPECT_TRUE(portPlaying(0));
    EXPECT_FALSE(portPlaying(1));
    EXPECT_FALSE(portPlaying(2));
    EXPECT_EQ(sim::callCount(sim::Call::HeapAlloc), 2) << "the entry after the failure was tried";
    EXPECT_EQ(sim::liveHeapBlocks(), 1);
    EXPECT_FALSE(running(Direction::Play));
}

// The first entry starts the idle port, the second becomes its pending copy and follows it
// without a gap. The caller's bytes are copied: overwriting them after the call changes nothing.
TEST_F(BatchCalls, PlayBuffTwoEntriesForOnePortPlayBackToBack) {
    Bytes first = pattern(12, 0x10), second = pattern(8, 0x80);
    const Bytes expected = [&] {
        Bytes all = first;
        all.insert(all.end(), second.begin(), second.end());
        all.resize(3 * kOutSpan, 0);
        return all;
    }();
    const BuffEntry entries[2] = {{first.data(), 12, 0}, {second.data(), 8, 0}};

    ASSERT_EQ(playBuff(entries, 2), 0);
    first.assign(first.size(), 0xFF);
    second.assign(second.size(), 0xFF);
    EXPECT_EQ(sim::liveHeapBlocks(), 2);

    Bytes played;
    for (int period = 0; period < 3; ++period) {
        const Bytes out = step();
        played.insert(played.end(), out.begin(), out.end());
    }
    EXPECT_EQ(played, expected);
    EXPECT_FALSE(portPlaying(0));
    EXPECT_EQ(sim::liveHeapBlocks(), 2) << "played copies are the reclaimer's: a query frees nothing";
    step();
    EXPECT_FALSE(running(Direction::Play));
}

// --- CaptureBuff -----------------------------------------------------------------------

// Only the first byte is cleared; the rest keeps the caller's pattern until input reaches it.
TEST_F(BatchCalls, CaptureBuffClearsTheFirstByteOnly) {
    Bytes buffer = pattern(2 * kInSpan, 0x40);
    const Bytes input1 = pattern(kInSpan, 0xA0), input2 = pattern(kInSpan, 0xC0);
    const BuffEntry entry = {buffer.data(), 2 * kInSpan, 1};

    ASSERT_EQ(captureBuff(&entry, 1), 0);
    Bytes expected = pattern(2 * kInSpan, 0x40);
    expected[0] = 0;
    EXPECT_EQ(buffer, expected);

    step(0, input1, 1);
    std::copy(input1.begin(), input1.end(), expected.begin());
    EXPECT_EQ(buffer, expected);
    EXPECT_TRUE(portCapturing(1));

    step(0, input2, 1);
    std::copy(input2.begin(), input2.end(), expected.begin() + kInSpan);
    EXPECT_EQ(buffer, expected);
    EXPECT_FALSE(portCapturing(1));
}

// len 10 with 4-byte samples is 2 frames: the last 2 bytes within len are never written.
TEST_F(BatchCalls, CaptureBuffCountsWholeFrames) {
    Bytes buffer = pattern(kInSpan, 0x40);
    const Bytes input = pattern(kInSpan, 0xA0);
    const BuffEntry entry = {buffer.data(), 10, 0};

    ASSERT_EQ(captureBuff(&entry, 1), 0);
    step(0, input);

    Bytes expected = pattern(kInSpan, 0x40);
    std::copy(input.begin(), input.begin() + 8, expected.begin());
    EXPECT_EQ(buffer, expected);
    EXPECT_FALSE(portCapturing(0));
}

// A capturing port restarts into the new buffer; the old one keeps what it had received.
TEST_F(BatchCalls, CaptureBuffOnACapturingPortRestartsIntoTheNewBuffer) {
    Bytes old = pattern(2 * kInSpan, 0x40), fresh = pattern(kInSpan, 0x60);
    const Bytes input1 = pattern(kInSpan, 0xA0), input2 = pattern(kInSpan, 0xC0);
    const BuffEntry first = {old.data(), 2 * kInSpan, 0}, second = {fresh.data(), kInSpan, 0};

    ASSERT_EQ(captureBuff(&first, 1), 0);
    step(0, input1);
    ASSERT_EQ(captureBuff(&second, 1), 0);
    step(0, input2);

    Bytes expectedOld = pattern(2 * kInSpan, 0x40);
    std::copy(input1.begin(), input1.end(), expectedOld.begin());
    EXPECT_EQ(old, expectedOld);
    EXPECT_EQ(fresh, input2);
    EXPECT_FALSE(portCapturing(0));
}

// A zero-length buffer has no first byte to clear: the entry arms the port with 0 frames and
// writes nothing.
TEST_F(BatchCalls, CaptureBuffWithLenZeroWritesNothing) {
    Bytes buffer = pattern(4, 0x40);
    const BuffEntry entry = {buffer.data(), 0, 0};

    EXPECT_EQ(captureBuff(&entry, 1), 0);
    EXPECT_TRUE(portCapturing(0));
    EXPECT_TRUE(running(Direction::Capture));
    step(0, pattern(kInSpan, 0xA0));
    EXPECT_FALSE(portCapturing(0));
    EXPECT_EQ(buffer, pattern(4, 0x40));
}

// Without an input sample width (before Prepare, or no usable input) an entry has no frame
// count: it is refused as SetCaptureBuffer refuses it, before its buffer is touched.
TEST_F(BatchCalls, CaptureBuffWithoutInputSampleWidthIsRefused) {
    hostState.inputSampleBytes = 0;
    test::openHandBuiltStream();
    Bytes buffer = pattern(16, 0x40);
    const BuffEntry entry = {buffer.data(), 16, 0};

    EXPECT_EQ(captureBuff(&entry, 1), -998);
    EXPECT_FALSE(portCapturing(0));
    EXPECT_FALSE(running(Direction::Capture));
    EXPECT_EQ(buffer, pattern(16, 0x40));
}

}  // namespace
}  // namespace tg

#endif
