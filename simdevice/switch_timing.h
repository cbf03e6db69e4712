// Timing=1: the device times the host's buffer switch of every period, and right after it two
// floors on the same halves, each a copy and clear of the same bytes (every output half filled
// from a ring, every input half copied into another and cleared), so that a benchmark gets all
// three from the driver's own thread, paced as the driver paces them:
// - the fresh floor, from and into rings of the device's own that nobody else touches;
// - the contended floor, the one a driver competes with: its sources another core has just
//   written and its captures' rings that core has just zeroed, as a host hands over the copies
//   that its switch reads and zeroes the capture buffers that its switch fills. The first of
//   the host's rounds (contend) in a period rewrites the span that floor copies in the period
//   after the next, once, so each period copies bytes another core wrote within the last
//   period and no longer writes, as a host writes a copy once and then hands it over.
// Each floor's rings hold at least kRingBytes in all, far more than the caches, so that the
// spans a floor copies come from memory as a host's long copies do (kMaxRingPeriods spans per
// channel at most, for the small devices of the tests).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "simdevice/channel_buffers.h"

namespace tg::simdevice {

class CopyFloor {
public:
    static constexpr size_t kRingBytes = size_t{128} << 20;
    static constexpr int kMaxRingPeriods = 4096;

    // Rings for the buffers of the latest createBuffers.
    void configure(const std::vector<ChannelBuffer>& buffers);
    // Copies and clears the halves `index`; its time in nanoseconds.
    int64_t run(std::vector<ChannelBuffer>& buffers, int index);
    // The span of every ring that the run after the next copies (-1 without rings), and a
    // rewrite of one span: `value` in the sources of the outputs, zeros in the captures of the
    // inputs; the bytes written. From any thread.
    int ahead() const;
    int64_t rewrite(int at, uint8_t value);

private:
    struct Ring {
        bool isInput;
        size_t span;
        std::vector<uint8_t> bytes;
    };
    std::vector<Ring> rings_;   // one per buffer, in list order
    int periods_ = 0;           // spans per ring
    std::atomic<int> next_{0};  // the span the next run copies
};

// The contended floor: the driver thread runs it as the fresh one on spans the host's thread
// wrote a period before; the two meet in the same lines on purpose, that being the contention
// measured. A new buffer list (configure, never during a period) waits for the host's round in
// progress.
class ContendedFloor {
public:
    void configure(const std::vector<ChannelBuffer>& buffers);
    int64_t run(std::vector<ChannelBuffer>& buffers, int index) {
        return floor_.run(buffers, index);
    }
    // The host's round, from its own thread: the span the floor copies after the next, of
    // every ring, rewritten unless an earlier round did, the sources with a byte of their own
    // (1, 2, ...), the captures with zeros. The bytes written: 0 when that span was written
    // already, or before the first buffer list.
    int64_t contend();

private:
    std::mutex lock_;  // the rings, against a new buffer list
    CopyFloor floor_;
    int written_ = -1;  // the span last rewritten
    uint8_t value_ = 0;
};

}  // namespace tg::simdevice
