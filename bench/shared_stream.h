// The stream that the buffer switch and its copy-and-clear floor share, so that both move the
// same bytes between the same memory: the library's own copies, the driver's halves and the
// capture buffers (64 + 64 channels of 256 frames).
//
// A cycle of kCycle periods: every port plays a copy A of kTakeOver + 1/2 spans with a copy B
// of kCycle - kTakeOver - 1/2 spans pending behind it, and captures kCycle periods. In period
// kTakeOver A runs out in the middle of the span and B takes over; in the last period B runs
// out with nothing pending and every port of both directions ends. The copies and capture
// buffers (128 MiB) are far larger than the caches, so each period reads and writes memory
// that is not cached, as a long stream does.
#pragma once

#include <array>
#include <vector>

#include "driver_halves.h"

namespace bench {

class SharedStream {
public:
    static constexpr int kCycle = 1024;
    static constexpr int kTakeOver = 511;
    static constexpr int kEnd = kCycle - 1;

    // The stream, claimed for the caller (see claimStream).
    static SharedStream& claimed();

    int period() const { return period_ % kCycle; }  // of the cycle, that the next switch plays
    // One buffer switch, after a new hand-over when a cycle has ended; its time in ns.
    double timedSwitch();
    // Copy and clear of the bytes that the switch moves in a period, from the same copies
    // into the same halves and capture buffers, on a cursor of its own; its time in ns.
    double timedFloor();
    // The floor of the period that the next switch plays, in the state that switch would find
    // (after the hand-over, if one is due); then that switch, untimed. Its time in ns.
    double timedFloorInPlace();

private:
    SharedStream();
    void handOver();

    DriverHalves halves_;
    std::vector<unsigned char> source_ = std::vector<unsigned char>(kCycle * kSpan, 0x5A);
    std::vector<std::vector<unsigned char>> captures_;
    std::array<const unsigned char*, kChannels> a_{}, b_{};  // the library's copies
    int period_ = 0;
    int floorPeriod_ = 0;
};

}  // namespace bench
