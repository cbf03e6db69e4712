// The real DLL in a 32-bit process whose address space is taken up: the blocks of played
// copies that the library keeps give way to a hand-over, and a hand-over that still finds no
// memory is refused with -994 and leaves the port as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <vector>

#include "simdevice_control.h"
#include "tonegate_dll.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int32_t kSpan = 256 * 4;  // Stepped Loopback's Int32LSB halves

Bytes pattern(size_t n, unsigned char seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i * 13 + i / 253);
    return b;
}

// Reserves the process's free address space, from large regions down to the allocation
// granularity, until none is left; gives it back when it goes.
class Ballast {
    std::vector<void*> regions_;

public:
    Ballast() {
        regions_.reserve(1 << 16);
        for (size_t size = size_t{256} << 20; size >= (size_t{64} << 10); size /= 2)
            while (regions_.size() < regions_.capacity())
                if (void* at = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS))
                    regions_.push_back(at);
                else
                    break;
    }
    ~Ballast() {
        for (void* at : regions_) VirtualFree(at, 0, MEM_RELEASE);
    }
    Ballast(const Ballast&) = delete;
    Ballast& operator=(const Ballast&) = delete;
};

TEST(MemoryPressure, KeptBlocksGiveWayAndARefusedHandOverChangesNothing) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "a 64-bit address space cannot be taken up here";
    TonegateDll dll;
    SimDeviceControl device;
    ASSERT_TRUE(dll.loaded() && device.module);
    ASSERT_EQ(dll.loadAsioDriver("Stepped Loopback"), 1);
    ASSERT_EQ(dll.Initialize(), 0);
    ASSERT_EQ(dll.Prepare(), 0);
    // Two copies of 1 MiB play on output 1 and end: the library keeps their blocks.
    const Bytes mib = pattern(1 << 20, 5);
    ASSERT_EQ(dll.SetPlayBuffer(mib.data(), int32_t(mib.size()), 1), 0);
    ASSERT_EQ(dll.SetPlayBuffer(mib.data(), int32_t(mib.size()), 1), 0);
    dll.StartPlayback();
    ASSERT_EQ(device.step(2 * 1024), 2 * 1024);
    ASSERT_EQ(dll.IsPortPlaybackRunning(1), 0);
    // Output 0 plays a copy with one queued behind it.
    const Bytes a = pattern(2 * kSpan, 1), b = pattern(2 * kSpan, 2);
    const Bytes fits = pattern(700 << 10, 3), tooLarge = pattern(4 << 20, 4);
    ASSERT_EQ(dll.SetPlayBuffer(a.data(), int32_t(a.size()), 0), 0);
    ASSERT_EQ(dll.SetPlayBuffer(b.data(), int32_t(b.size()), 0), 0);
    dll.StartPlayback();

    int32_t given = 0, refused = 0;
    {
        Ballast ballast;
        // 700 KiB fits neither kept block: the heap has room for it only once they are freed.
        given = dll.SetPlayBuffer(fits.data(), int32_t(fits.size()), 0);
        refused = dll.SetPlayBuffer(tooLarge.data(), int32_t(tooLarge.size()), 0);
    }
    EXPECT_EQ(given, 0) << "the kept blocks gave way";
    EXPECT_EQ(refused, TONEGATE_NO_MEMORY);
    // Still the current copy, then the one queued before the refused hand-over.
    const int periods = 2 + int(fits.size()) / kSpan;
    ASSERT_EQ(device.step(periods), periods);
    Bytes played;
    for (int p = 2 * 1024; p < 2 * 1024 + periods; ++p) {
        Bytes half(kSpan);
        ASSERT_EQ(device.output(p, 0, half.data(), kSpan), kSpan);
        played.insert(played.end(), half.begin(), half.end());
    }
    Bytes expected = a;
    expected.insert(expected.end(), fits.begin(), fits.end());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()))
        << "the refused hand-over left the queued copy";
    EXPECT_EQ(dll.IsPortPlaybackRunning(0), 0);
    EXPECT_EQ(dll.SetPlayBuffer(tooLarge.data(), int32_t(tooLarge.size()), 0), 0)
        << "with room again, the same hand-over is taken";
    EXPECT_EQ(dll.Finish(), 0);
}

}  // namespace
