// The capture port table and the application side of its hand-over with the buffer switch.
//
// Ownership. An idle port belongs to the application, an active one to the buffer switch,
// which is then the only writer of its working fields (a plain store each, no read-modify-write
// per period). Activation writes every field first and publishes writePos last; the switch
// empties a port by clearing its fields and publishing idle = 1 last.
//
// Taking an active port back (re-arming it) never touches what the switch works on: the
// application sets `claimed`, then waits for the switch in progress. A switch loads `claimed`
// after its entry and leaves a claimed port alone; one that had loaded it before goes on with
// the port, and the wait lets it finish. Once the wait returns, the port is the application's;
// if the wait runs out, clearing `claimed` again leaves the port exactly as it was.
//
// The queued slot holds null, a QueuedCapture, or kClosedCapture. A QueuedCapture carries a
// buffer with its frame count, so the switch never reads a count that belongs to another
// buffer. The application fills a free one completely (its buffer already zeroed) and swaps it
// in with one exchange that hands back the one it replaces: there is never a moment without a
// queued buffer. The switch takes one by an exchange with null, reads it and marks it free; it
// ends a port only by a compare-exchange of the slot from null to kClosedCapture, so "nothing is
// queued" and "the port ends" are one atomic step. Each port has three: one in the slot, one
// the switch may be reading, one free.
//
// Each port is three cache lines: the working fields, which only the switch touches while the
// port is active; the queued slot with its entries, which the application writes as it queues
// and the switch reads only when a buffer fills; and what the application polls that changes
// only now and then (overrun, idle). So neither the application's queuing nor its polls pull
// the switch's working line away. The progress, which the switch publishes every period with
// one plain store, lies in a table of its own, eight ports to a line: an application that
// polls takes one line from the switch per eight ports and period, not one per port.
//
// Stops. A stop whose wait for the switch runs out leaves the ports as they are (active): they
// answer active until that switch has returned, and the stop completes then, at the next call
// that looks (see settleCaptureStop).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/profile.h"
#include "stream/own_line.h"

namespace tg {

struct QueuedCapture {
    unsigned char* buffer = nullptr;
    int32_t frames = 0;
    std::atomic<bool> inUse{false};  // from queuing until handed back or read by the switch
};

extern QueuedCapture* const kClosedCapture;

// A capture port fills its current buffer and may hold one queued buffer behind it: when the
// current one fills inside a period, the rest of that period goes to the start of the queued
// one, which becomes current. A chain of queued buffers that breaks (the port ran full with
// nothing queued) is remembered, so that a buffer queued later continues the chain and the
// frames in between count as the port's overrun.
struct alignas(kCacheLine) CapturePort {
    // Working fields: the switch's own while the port is active.
    std::atomic<unsigned char*> writePos{nullptr};  // where the next input lands; null: none
    int32_t framesLeft = 0;
    int32_t inCurrent = 0;    // frames captured into the current buffer
    uint32_t completed = 0;   // buffers completed since the port was armed afresh
    std::atomic<bool> claimed{false};  // the application is taking the port back
    // Where the chain broke: written by the switch before idle = 1.
    bool dry = false;
    int64_t dryAt = 0;       // the switch in which the port ran full
    int32_t dryLost = 0;     // frames of that switch that found no buffer
    bool resume = false;     // set before writePos: the new buffer continues the chain

    // The queue.
    alignas(kCacheLine) std::atomic<QueuedCapture*> queued{nullptr};
    QueuedCapture queue[3];

    // Published for the application's polls; overrun: frames that found no buffer, since
    // Prepare.
    alignas(kCacheLine) std::atomic<int64_t> overrun{0};
    std::atomic<bool> idle{true};
};

extern CapturePort capturePorts[kPortsPerDirection];
// Each port's progress: completed << 32 | frames in the current buffer.
alignas(kCacheLine) extern std::atomic<uint64_t> captureProgressWords[kPortsPerDirection];
extern std::atomic<uint32_t> captureRunning;
extern std::atomic<uint64_t> capturePortsUsed;

inline uint64_t captureProgressWord(uint32_t completed, int32_t inCurrent) {
    return uint64_t{completed} << 32 | static_cast<uint32_t>(inCurrent);
}

// Takes an active port back from the switch: once this returns true, no buffer switch writes
// its buffers again and it may be armed anew. False: a switch is stuck and may still write
// them; the port is left exactly as it was. An idle port needs no taking back.
bool takeBackCapture(int32_t port);
// Prepare, with no switch running: every port's overrun and broken chain start afresh, and
// the progress of every idle port.
void resetCaptureCounters();
// A stop whose wait for the switch ran out completes once that switch has returned: true when
// no such stop is left (the ports it stopped are empty now). Wait: give that switch the bound
// of a wait to return.
bool settleCaptureStop(bool wait = false);
// Sets captureRunning; a stop still waiting for its switch is given up (its ports capture on).
void setCaptureRunning();

}  // namespace tg
