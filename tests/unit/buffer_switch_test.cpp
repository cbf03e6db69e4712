// The buffer switch, period by period, on hand-made driver halves.
#include <algorithm>

#include "stream/capture_queue.h"
#include "stream_fixture.h"

namespace tg::test {
namespace {

class BufferSwitch : public StreamFixture {
protected:
    // Plays `copies` (current first, the next as pending) on output 0 and returns what each
    // period wrote, until the port is idle or `limit` periods passed.
    std::vector<Bytes> playThrough(std::vector<Bytes> copies, int limit) {
        for (const Bytes& c : copies) EXPECT_EQ(queuePlayback(0, c.data(), int32_t(c.size())), 0);
        setRunning(playbackRunning);
        std::vector<Bytes> out;
        for (int i = 0; i < limit && portPlaying(0); ++i) out.push_back(period(0));
        return out;
    }
};

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(BufferSwitch, WorkedExampleCrossesIntoThePendingCopyWithoutAGap) {
    setUpStream(1, 0, 256, 4, 4);  // output span 1024 bytes
    const Bytes first = pattern(2500, 1), second = pattern(4000, 99);
    auto out = playThrough({first, second}, 20);
    ASSERT_EQ(out.size(), 7u);
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    expected.resize(7 * 1024, 0);  // 6500 data bytes, then 668 zero bytes
    EXPECT_EQ(concat(out), expected);
    EXPECT_FALSE(portPlaying(0));
    EXPECT_FALSE(playing()) << "cleared in the period that delivered the last byte";
}

TEST_F(BufferSwitch, CopyLengthsAgainstSpans) {
    struct Case {
        int32_t length;
        size_t periods;
    } cases[] = {{0, 1}, {1, 1}, {1024, 1}, {3 * 1024, 3}, {3 * 1024 + 5, 4}, {1023, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        setUpStream(1, 0, 256, 4, 4);
        const Bytes data = pattern(c.length, 3);
        auto out = playThrough({data}, 10);
        EXPECT_EQ(out.size(), c.periods) << "empties in the period of its last byte";
        Bytes expected = data;
        expected.resize(c.periods * 1024, 0);
        EXPECT_EQ(concat(out), expected);
        EXPECT_FALSE(playing());
        TearDown();
    }
}

TEST_F(BufferSwitch, CopyEndingOnASpanStartsThePendingCopyAtItsFirstByte) {
    setUpStream(1, 0, 4, 2, 2);  // span 8
    const Bytes first = pattern(16, 1), second = pattern(8, 50);
    auto out = playThrough({first, second}, 10);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2], second);
}

TEST_F(BufferSwitch, PendingCopyShorterThanTheOvershootEndsWithSilence) {
    setUpStream(1, 0, 4, 2, 2);  // span 8
    const Bytes first = pattern(5, 1), second = pattern(2, 60);
    auto out = playThrough({first, second}, 10);
    ASSERT_EQ(out.size(), 2u) << "one more silent period, then empty";
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    expected.resize(8, 0);
    EXPECT_EQ(out[0], expected);
    EXPECT_EQ(out[1], Bytes(8, 0));
}

TEST_F(BufferSwitch, EveryOutputHalfIsWrittenEveryPeriod) {
    setUpStream(3, 0, 4, 2, 2);
    const Bytes data = pattern(8, 7);
    ASSERT_EQ(queuePlayback(1, data.data(), 8), 0);
    EXPECT_EQ(period(0), Bytes(8, 0)) << "silence while playback is not running";
    EXPECT_EQ(period(1), Bytes(8, 0)) << "an active port does not play before the start";
    setRunning(playbackRunning);
    const int half = index_;
    period();
    EXPECT_EQ(halves_[0][half], Bytes(8, 0));
    EXPECT_EQ(halves_[1][half], data);
    EXPECT_EQ(halves_[2][half], Bytes(8, 0));
}

TEST_F(BufferSwitch, PortWithoutAChannelMovesAtTheSamePace) {
    setUpStream(8, 0, 4, 2, 2);
    const Bytes data = pattern(20, 1);  // three spans
    ASSERT_EQ(queuePlayback(20, data.data(), 20), 0);
    setRunning(playbackRunning);
    for (int i = 0; i < 2; ++i) {
        period();
        EXPECT_TRUE(portPlaying(20));
        EXPECT_TRUE(playing());
    }
    period();
    EXPECT_FALSE(portPlaying(20));
    EXPECT_FALSE(playing());
}

TEST_F(BufferSwitch, ZeroOutputWidthMovesNothing) {
    setUpStream(1, 0, 4, 0, 2);
    const Bytes data = pattern(4, 1);
    ASSERT_EQ(queuePlayback(0, data.data(), 4), 0);
    setRunning(playbackRunning);
    for (int i = 0; i < 5; ++i) period();
    EXPECT_TRUE(portPlaying(0));
    EXPECT_TRUE(playing()) << "stays set until StopPlayback";
    stopPlayback();
    EXPECT_FALSE(portPlaying(0));
}

TEST_F(BufferSwitch, AStartWithNothingHandedOverFallsBackAtTheNextPeriod) {
    setUpStream(1, 1, 4, 2, 2);
    setRunning(playbackRunning);
    setRunning(captureRunning);
    period();
    EXPECT_FALSE(playing());
    EXPECT_FALSE(capturing());
}

TEST_F(BufferSwitch, CaptureOfWholeAndPartialSpans) {
    struct Case {
        int32_t frames;
        int periods;
    } cases[] = {{12, 3}, {13, 4}, {15, 4}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        setUpStream(0, 1, 4, 2, 3);  // input span 12 bytes
        Bytes buffer(c.frames * 3 + 2, 0xAA);  // two trailing bytes: not a whole sample
        ASSERT_EQ(setCaptureBuffer(buffer.data(), int32_t(buffer.size()), 0), 0);
        setRunning(captureRunning);
        Bytes expected;
        int periods = 0;
        while (portCapturing(0) && periods < 10) {
            Bytes input = pattern(12, static_cast<unsigned char>(periods * 16));
            feedInput(0, input);
            period();
            ++periods;
            expected.insert(expected.end(), input.begin(), input.end());
            EXPECT_EQ(lastInput(0), Bytes(12, 0)) << "the half is cleared after it was taken";
        }
        EXPECT_EQ(periods, c.periods);
        expected.resize(c.frames * 3);
        expected.resize(buffer.size(), 0);
        EXPECT_EQ(buffer, expected);
        EXPECT_FALSE(capturing());
    }
}

TEST_F(BufferSwitch, InputHalvesAreLeftAloneUnlessTaken) {
    setUpStream(0, 2, 4, 2, 2);
    Bytes buffer(8);
    ASSERT_EQ(setCaptureBuffer(buffer.data(), 8, 0), 0);
    period();  // capture not running
    EXPECT_EQ(lastInput(0), Bytes(8, 0xEE));
    setRunning(captureRunning);
    period();
    EXPECT_EQ(lastInput(0), Bytes(8, 0));
    EXPECT_EQ(lastInput(1), Bytes(8, 0xEE)) << "input 1 has no buffer";
}

TEST_F(BufferSwitch, NullDriverHalvesAreNeverWritten) {
    setUpStream(1, 1, 4, 2, 2);
    channelMap.bufferList[0].buffers[0] = channelMap.bufferList[0].buffers[1] = nullptr;
    channelMap.bufferList[1].buffers[0] = channelMap.bufferList[1].buffers[1] = nullptr;
    const Bytes data = pattern(8, 1);
    Bytes buffer(8, 0x11);
    ASSERT_EQ(queuePlayback(0, data.data(), 8), 0);
    ASSERT_EQ(setCaptureBuffer(buffer.data(), 8, 0), 0);
    setRunning(playbackRunning);
    setRunning(captureRunning);
    period();
    EXPECT_FALSE(portPlaying(0)) << "the port still moves on";
    EXPECT_FALSE(portCapturing(0));
    EXPECT_EQ(buffer, Bytes(8, 0));
}

TEST_F(BufferSwitch, PeriodsKeepTheSizesTheStreamOpenedWith) {
    // The driver made its halves for 4 frames. A second Initialize while the stream runs reads
    // the driver's preferred size again, which its control panel may have changed meanwhile,
    // and a driver may write into the buffer list it was given: neither changes what a period
    // moves, nor which port a half belongs to.
    setUpStream(1, 1, 4, 2, 2);  // 8 bytes a half
    const Bytes data = pattern(24, 1);
    Bytes buffer(24, 0x11);
    ASSERT_EQ(queuePlayback(0, data.data(), 24), 0);
    ASSERT_EQ(setCaptureBuffer(buffer.data(), 24, 0), 0);
    setRunning(playbackRunning);
    setRunning(captureRunning);
    period();
    hostState.bufferSizePreferred = 512;
    channelMap.bufferList[0].isInput = 1;
    channelMap.bufferList[1].channelNum = 40;
    feedInput(0, pattern(8, 7));
    EXPECT_EQ(period(), Bytes(data.begin() + 8, data.begin() + 16));
    EXPECT_EQ(Bytes(buffer.begin() + 8, buffer.begin() + 16), pattern(8, 7));
    int32_t inCurrent = 0;
    EXPECT_EQ(captureProgress(0, &inCurrent), 0);
    EXPECT_EQ(inCurrent, 8) << "two periods of 4 frames";
    EXPECT_TRUE(portPlaying(0));
}

TEST_F(BufferSwitch, BufferSwitchPassesTheSamePeriodWithoutADriver) {
    setUpStream(1, 0, 4, 2, 2);
    const Bytes data = pattern(8, 1);
    ASSERT_EQ(queuePlayback(0, data.data(), 8), 0);
    setRunning(playbackRunning);
    bufferSwitch(0, 1);  // no current driver: the sample position is not valid, all the same
    EXPECT_EQ(halves_[0][0], data);
    EXPECT_FALSE(portPlaying(0));
}

}  // namespace
}  // namespace tg::test
