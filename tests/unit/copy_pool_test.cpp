// Played copies after the switch retired them: kept in a bounded pool for the next hand-overs
// of a fitting size, the rest and the stale ones freed by the reclaimer, never by a query.
#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "stream/copy_pool.h"
#include "stream/copy_reclaimer.h"
#include "stream_fixture.h"

namespace tg::test {
namespace {

class CopyPool : public StreamFixture {
protected:
    void SetUp() override { setUpStream(kPorts, 0, 4, 2, 2); }  // spans of 8 bytes
    void TearDown() override {
        stopReclaimer();
        StreamFixture::TearDown();
        EXPECT_EQ(sim::liveLibraryThreads(), 0);
    }

    // Every port plays one copy of `bytes` to its end: the switch retires kPorts copies.
    void playToEnd(int32_t bytes) {
        const Bytes data = pattern(size_t(bytes), 1);
        for (int k = 0; k < kPorts; ++k) ASSERT_EQ(setPlayBuffer(data.data(), bytes, k), ASE_OK);
        setRunning(playbackRunning);
        while (portPlaying(0)) period();
        ASSERT_FALSE(playing());
    }
};

TEST_F(CopyPool, AHandOverTakesAPooledBlockOfAFittingSize) {
    playToEnd(4000);
    reclaimRetiredCopies();
    EXPECT_EQ(sim::liveHeapBlocks(), kPorts) << "all kept";
    struct Case {
        int32_t bytes;
        bool pooled;
    };
    for (const Case c : {Case{4000, true}, Case{3500, true}, Case{2000, false}, Case{4001, false}}) {
        SCOPED_TRACE(c.bytes);
        const int allocs = sim::callCount(sim::Call::HeapAlloc);
        const Bytes data = pattern(size_t(c.bytes), 9);
        ASSERT_EQ(setPlayBuffer(data.data(), c.bytes, 1), ASE_OK);
        EXPECT_EQ(sim::callCount(sim::Call::HeapAlloc), allocs + !c.pooled);
        setRunning(playbackRunning);
        Bytes played;
        while (portPlaying(1)) {
            period();
            played.insert(played.end(), halves_[1][index_ ^ 1].begin(), halves_[1][index_ ^ 1].end());
        }
        played.resize(data.size());
        EXPECT_EQ(played, data) << "a pooled block plays what was handed over";
    }
}

TEST_F(CopyPool, EveryCopyThatEndsJoinsTheRetiredList) {
    // Port 0's copy ends a period before the others, which all end in the same period.
    const Bytes shortCopy = pattern(8, 1), longCopy = pattern(16, 2);
    ASSERT_EQ(setPlayBuffer(shortCopy.data(), 8, 0), ASE_OK);
    for (int k = 1; k < kPorts; ++k) ASSERT_EQ(setPlayBuffer(longCopy.data(), 16, k), ASE_OK);
    setRunning(playbackRunning);
    while (playing()) period();
    std::set<PlayCopy*> retired;
    for (PlayCopy* copy = takeRetiredCopies(); copy;) {
        PlayCopy* next = copy->next;
        EXPECT_TRUE(retired.insert(copy).second) << "on the list twice";
        freeCopy(copy);
        copy = next;
    }
    EXPECT_EQ(retired.size(), size_t(kPorts));
    EXPECT_EQ(sim::liveHeapBlocks(), 0);
}

TEST_F(CopyPool, ThePoolIsBoundedAndWhatItCannotKeepIsFreed) {
    const int32_t sizes[] = {100, 1000, 10000};  // none fits another's blocks
    for (int32_t bytes : sizes) {
        playToEnd(bytes);
        reclaimRetiredCopies();
    }
    EXPECT_EQ(sim::liveHeapBlocks(), kPoolSlots);
    EXPECT_EQ(sim::callCount(sim::Call::HeapFree), 3 * kPorts - kPoolSlots);
}

// Two blocks and 16 MiB for each port that played since the stream opened: an application
// that replaces one port's queued copy over and over, with another size every time, leaves no
// more in the pool than that.
TEST_F(CopyPool, ThePoolKeepsNoMoreThanThePortsThatPlayed) {
    struct Case {
        int32_t bytes, step;  // of the first replaced copy, and from each to the next
        int kept;
    };
    for (const Case c : {Case{100, 1000, kPoolBlocksPerPort}, Case{9 << 20, 1 << 20, 1}}) {
        SCOPED_TRACE(c.bytes);
        const Bytes data = pattern(size_t(c.bytes) + 8 * size_t(c.step), 1);
        ASSERT_EQ(setPlayBuffer(data.data(), 8, 0), ASE_OK);  // port 0 plays
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(setPlayBuffer(data.data(), c.bytes + i * c.step, 0), ASE_OK);
        EXPECT_EQ(sim::liveHeapBlocks(), 2 + c.kept) << "the current, the queued and the pooled";
        resetPlaybackPort(0);
        freeRetiredCopies();
    }
}

// A long take, as an application plays long material: each of four ports keeps one chunk
// queued behind the playing one and hands over the next once that one has begun, 500 chunks
// each, of sizes that vary; the reclaimer's pass runs every period. The copies alive never
// exceed the ports' own two each, what the pool may keep for those ports and what ended in
// the period; no port runs dry; nothing is left once the ports are emptied.
TEST_F(CopyPool, ALongTakeOfChunksOfEverySizeKeepsToTheBound) {
    constexpr int kUsed = 4, kChunks = 500;
    constexpr int32_t kSpan = 8;  // bytes a period
    struct Pattern {
        const char* name;
        int32_t (*spans)(int k, int n);
        int replaced;  // times each queued chunk is replaced by one of another size
    };
    auto different = [](int k, int n) { return 2 + (n * kUsed + k) * 7919 % 255; };
    const Pattern patterns[] = {
        {"every size different", different, 0},
        {"growing", [](int k, int n) { return 2 + n + 17 * k; }, 0},
        {"tiny and large in turn", [](int k, int n) { return (n + k) & 1 ? 256 : 2; }, 0},
        {"replaced before they begin", different, 7},
    };
    const Bytes data = pattern(size_t(kSpan) * 600, 3);
    for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        int64_t queuedAt[kUsed], queuedEnd[kUsed] = {}, now = 0;
        int n[kUsed] = {};
        auto handOver = [&](int k, int times) {
            int32_t spans = 0;
            for (int i = 0; i < times; ++i) {
                spans = pattern.spans(k, n[k] * times + i);
                ASSERT_EQ(setPlayBuffer(data.data(), spans * kSpan, k), ASE_OK);
            }
            ++n[k];
            queuedAt[k] = queuedEnd[k];
            queuedEnd[k] += spans;
        };
        for (int k = 0; k < kUsed; ++k) {
            handOver(k, 1);
            handOver(k, 1 + pattern.replaced);
        }
        setRunning(playbackRunning);
        long most = 0;
        for (bool more = true; more; ++now) {
            period();
            reclaimRetiredCopies();
            most = std::max(most, sim::liveHeapBlocks());
            more = false;
            for (int k = 0; k < kUsed; ++k) {
                ASSERT_TRUE(portPlaying(k) || now + 1 >= queuedEnd[k]) << "port " << k;
                if (n[k] == kChunks) continue;
                more = true;
                if (queuedAt[k] <= now) handOver(k, 1 + pattern.replaced);
            }
        }
        EXPECT_LE(most, kUsed * (2 + kPoolBlocksPerPort + 1));
        for (int k = 0; k < kUsed; ++k) resetPlaybackPort(k);
        freeRetiredCopies();
        EXPECT_EQ(sim::liveHeapBlocks(), 0);
    }
}

TEST_F(CopyPool, ThePoolGivesWayToAHandOverThatFindsNoMemory) {
    playToEnd(100);
    reclaimRetiredCopies();
    sim::failCalls(sim::Call::HeapAlloc);
    const Bytes data = pattern(5000, 2);
    EXPECT_EQ(setPlayBuffer(data.data(), 5000, 0), ASE_OK) << "the pool is emptied, then it fits";
    EXPECT_EQ(sim::liveHeapBlocks(), 1);
}

// A large hand-over just after copies of its size ended, before the reclaimer has looked
// (here it waits for its pass the whole time), takes one of their blocks: no fresh pages.
TEST_F(CopyPool, ALargeHandOverJustAfterCopiesEndedTakesOneOfTheirBlocks) {
    std::optional<ReclaimPass> held(std::in_place);
    startReclaimer();
    constexpr int32_t kLarge = 512 * 1024;
    playToEnd(kLarge);
    const int allocs = sim::callCount(sim::Call::HeapAlloc);
    const Bytes data = pattern(kLarge, 4);
    ASSERT_EQ(setPlayBuffer(data.data(), kLarge, 0), ASE_OK);
    EXPECT_EQ(sim::callCount(sim::Call::HeapAlloc), allocs) << "a played copy's block";
    EXPECT_EQ(sim::liveHeapBlocks(), kPorts) << "none freed";
    held.reset();
}

// Copies that ended a moment ago and that the reclaimer has not taken yet (here it waits for
// its pass the whole time) are memory too: a hand-over that finds none frees them and succeeds.
TEST_F(CopyPool, RetiredCopiesGiveWayToAHandOverThatFindsNoMemory) {
    std::optional<ReclaimPass> held(std::in_place);
    startReclaimer();
    playToEnd(100);
    ASSERT_TRUE(poolEmpty());
    sim::failCalls(sim::Call::HeapAlloc);
    const Bytes data = pattern(5000, 2);
    EXPECT_EQ(setPlayBuffer(data.data(), 5000, 0), ASE_OK);
    EXPECT_EQ(sim::liveHeapBlocks(), 1) << "the retired copies were freed";
    held.reset();
}

TEST_F(CopyPool, QueriesFreeNothingAndTheReclaimerFreesStaleBlocks) {
    startReclaimer();
    EXPECT_EQ(sim::liveLibraryThreads(), 1);
    playToEnd(64);
    const int frees = sim::callCount(sim::Call::HeapFree);
    for (int k = 0; k < kPorts; ++k) EXPECT_FALSE(portPlaying(k));
    EXPECT_EQ(sim::callCount(sim::Call::HeapFree), frees);
    // The reclaimer pools them at once and frees them when no hand-over took them in time.
    const auto bound = std::chrono::steady_clock::now() + 20 * kPoolAge;
    while (sim::liveHeapBlocks() > 0 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sim::liveHeapBlocks(), 0);
    stopReclaimer();
    EXPECT_EQ(sim::liveLibraryThreads(), 0);
}

}  // namespace
}  // namespace tg::test
