// Timing=1: the device times the host's buffer switch of every period, and right after it two
// floors on the same halves, each a copy and clear of the same bytes (every output half filled
// from a ring, every input half copied into another and cleared), so that a benchmark gets all
// three from the driver's own thread, paced as the driver paces them:
// - the fresh floor, from and into rings of the device's own that nobody else touches;
// - the contended floor, the one a driver competes with: the host rewrites its sources and
//   zeroes its capture rings from its own thread (contend), as it writes the copies that the
//   switch reads and zeroes the capture buffers that the switch fills.
// The rings hold kRingPeriods spans per channel, far more than the caches, as a host's copies
// would.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "simdevice/channel_buffers.h"

namespace tg::simdevice {

class CopyFloor {
public:
    static constexpr int kRingPeriods = 256;

    // Rings for the buffers of the latest createBuffers.
    void configure(const std::vector<ChannelBuffer>& buffers);
    // Copies and clears the halves `index`; its time in nanoseconds.
    int64_t run(std::vector<ChannelBuffer>& buffers, int index);
    // Span `at` (0 .. kRingPeriods - 1) of every ring: `value` in the sources of the outputs,
    // zeros in the captures of the inputs. The bytes written.
    int64_t rewrite(int at, uint8_t value);

private:
    struct Ring {
        bool isInput;
        size_t span;
        std::vector<uint8_t> bytes;
    };
    std::vector<Ring> rings_;  // one per buffer, in list order
    int period_ = 0;
};

// The contended floor: the driver thread runs it as the fresh one while the host's thread
// works on its rings; the two meet in the same bytes on purpose, that being the contention
// measured. A new buffer list (configure, never during a period) waits for the host's round
// in progress.
class ContendedFloor {
public:
    void configure(const std::vector<ChannelBuffer>& buffers);
    int64_t run(std::vector<ChannelBuffer>& buffers, int index) {
        return floor_.run(buffers, index);
    }
    // The host's round, from its own thread: the next span of every ring rewritten, the
    // sources with the round's byte (1, 2, ...), the captures with zeros; a span further each
    // round. The bytes written, 0 before the first buffer list.
    int64_t contend();

private:
    std::mutex lock_;  // the rings, against a new buffer list
    CopyFloor floor_;
    int at_ = 0;
    uint8_t round_ = 0;
};

}  // namespace tg::simdevice
