// The simulated device's memory checks: guards around every half, and halves kept after
// disposal, so that a host writing where it must not is caught.
#include <gtest/gtest.h>

#include "simdevice/buffer_store.h"
#include "simdevice_host.h"

namespace tg::simdevice {
namespace {

using test::Host;
using test::pokeBytes;

TEST(SimDeviceMemory, GuardsCatchAWritePastEitherEndOfAHalf) {
    struct Case {
        const char* what;
        long offset;  // from the start of output 0's half 1
        int damaged;
    } cases[] = {
        {"first byte", 0, 0},
        {"last byte", 1023, 0},
        {"one past the end", 1024, 1},
        {"end of the guard after", 1024 + long(ChannelBuffer::kGuard) - 1, 1},
        {"one before the start", -1, 1},
        {"start of the guard before", -long(ChannelBuffer::kGuard), 1},
    };
    for (const auto& c : cases) {
        Host host;
        ASSERT_TRUE(host.create(test::kManual));
        ASSERT_EQ(host.createBuffers(2, 2), ASE_OK);
        const uint8_t byte = 0x5A;
        auto* half = static_cast<uint8_t*>(host.entries[0].buffers[1]);
        pokeBytes(half + c.offset, &byte, 1);
        pokeBytes(half + c.offset, &byte, 1);
        lastCreated()->checkMemory();
        EXPECT_EQ(lastLog()->guardDamage(), c.damaged) << c.what;
        EXPECT_EQ(lastLog()->disposedWrites(), 0) << c.what;
    }
}

TEST(SimDeviceMemory, EachChannelHasHalvesOfItsOwnWidth) {
    // Int16 before Int32: a host that fills half 0 of every channel with the last channel's
    // width writes past half 0 of the narrower one, on into the guard before its half 1; one
    // that honours each width does not.
    for (const bool ownWidths : {true, false}) {
        Host host;
        ASSERT_TRUE(host.create({{"Clock", "manual"}, {"OutputTypes", "16,18"}}));
        ASSERT_EQ(host.createBuffers(2, 0), ASE_OK);
        const std::vector<uint8_t> span(1024, 0x11);
        pokeBytes(host.entries[0].buffers[0], span.data(), ownWidths ? 512 : 1024);
        pokeBytes(host.entries[1].buffers[0], span.data(), 1024);
        const auto log = lastLog();
        host.device->disposeBuffers();
        host.device->Release();
        host.device = nullptr;
        EXPECT_EQ(log->guardDamage(), ownWidths ? 0 : 2) << "checked at the device's end";
    }
}

TEST(SimDeviceMemory, WritesIntoDisposedHalvesAreCounted) {
    Host host;
    ASSERT_TRUE(host.create(test::kManual));
    ASSERT_EQ(host.createBuffers(2, 2), ASE_OK);
    const std::vector<ASIOBufferInfo> old = host.entries;
    ASSERT_EQ(host.device->disposeBuffers(), ASE_OK);
    lastCreated()->checkMemory();
    EXPECT_EQ(lastLog()->disposedWrites(), 0);

    const uint8_t zero = 0;
    pokeBytes(static_cast<uint8_t*>(old[3].buffers[0]) + 100, &zero, 1);  // input 1, half 0
    // Halves replaced by a new createBuffers count as disposed too.
    ASSERT_EQ(host.createBuffers(2, 2), ASE_OK);
    pokeBytes(old[0].buffers[1], &zero, 1);
    const std::vector<ASIOBufferInfo> second = host.entries;
    ASSERT_EQ(host.createBuffers(1, 0), ASE_OK);
    pokeBytes(second[1].buffers[0], &zero, 1);
    lastCreated()->checkMemory();
    EXPECT_EQ(lastLog()->disposedWrites(), 3);
    EXPECT_EQ(lastLog()->guardDamage(), 0);
}

TEST(SimDeviceMemory, KeptBuffersAreBoundedOldestFirstAndCheckedBeforeTheyGo) {
    const size_t perBuffer = 2 * 4 * 256, limit = 4 * perBuffer;
    auto log = std::make_shared<DeviceLog>();
    BufferStore store(log, limit);
    const uint8_t zero = 0;
    std::vector<uint8_t*> halves;
    for (int n = 0; n < 5; ++n) {
        halves.push_back(store.add(false, n, 4, 256).half(0));
        store.disposeAll();
    }
    // Five disposed of, four kept: the first went. The next to go is checked before it goes.
    pokeBytes(halves[1], &zero, 1);
    store.add(false, 9, 4, 256);
    store.disposeAll();
    EXPECT_EQ(log->disposedWrites(), 1);
    // The third is still kept (oldest first).
    pokeBytes(halves[2], &zero, 1);
    store.check();
    EXPECT_EQ(log->disposedWrites(), 2);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(SimDeviceMemoryDeathTest, AddressSanitizerReportsATouchWhereItHappens) {
    Host host;
    ASSERT_TRUE(host.create(test::kManual));
    ASSERT_EQ(host.createBuffers(1, 1), ASE_OK);
    auto* output = static_cast<volatile uint8_t*>(host.entries[0].buffers[0]);
    auto* input = static_cast<volatile uint8_t*>(host.entries[1].buffers[1]);
    EXPECT_DEATH(output[1024] = 1, "use-after-poison");
    EXPECT_DEATH((void)input[-1], "use-after-poison");
    ASSERT_EQ(host.device->disposeBuffers(), ASE_OK);
    EXPECT_DEATH((void)input[0], "use-after-poison");
}
#endif

}  // namespace
}  // namespace tg::simdevice
