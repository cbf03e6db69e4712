// The playback and capture port tables, the two running flags and their lock-free hand-over
// between the application's threads and the driver's buffer switch.
//
// Ownership. An idle port belongs to the application, an active one to the driver thread.
// Activation writes every field first and publishes the tested pointer (readPos / writePos)
// last; the driver thread empties a port by clearing its fields and publishing idle = 1 last.
//
// The pending slot of a playback port holds null, a copy, or kClosedSlot. The switch ends a
// port only by a compare-exchange of the slot from null to kClosedSlot, so "nothing is pending"
// and "the port ends" are one atomic step; otherwise it takes the copy out and plays it next.
// The application hands over with one exchange; finding kClosedSlot means the port is ending:
// it waits the few stores until idle = 1, then makes its copy the current one. A copy handed
// over to a playing port therefore plays right after the current one, or at once when the port
// emptied meanwhile; it is never stranded and never played out of order.
//
// Waiting for the buffer switch: see switch_gate.h. Every wait is bounded; when one runs out,
// nothing that the stuck switch may touch is freed, reset or re-armed.
//
// Running flags. Bit 0 of each word is the flag; the other bits count starts and activations.
// The switch clears the flag only by a compare-exchange against the word it read on entry, so a
// start or activation in between is never undone.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/profile.h"
#include "stream/capture_ports.h"
#include "stream/own_line.h"
#include "stream/play_copy.h"

namespace tg {

extern PlayCopy* const kClosedSlot;

// Three cache lines, so that an application handing over at full speed does not take the
// switch's working line away from it every period: the working fields, which only the switch
// touches while the port plays; `idle`, which every hand-over and the switch read and which
// changes only when the port starts or ends; and the pending slot, which every hand-over
// exchanges and the switch takes only when its copy runs out.
struct alignas(kCacheLine) PlaybackPort {
    PlayCopy* block = nullptr;                      // the current copy, or null
    std::atomic<unsigned char*> readPos{nullptr};   // next byte to play; null: nothing to play
    int32_t length = 0;                             // bytes of the current copy to play
    int32_t consumed = 0;                           // bytes handed to the driver so far
    alignas(kCacheLine) std::atomic<bool> idle{true};
    alignas(kCacheLine) std::atomic<PlayCopy*> pending{nullptr};  // the queued copy, or kClosedSlot
};

extern PlaybackPort playbackPorts[kPortsPerDirection];
extern std::atomic<uint32_t> playbackRunning;

// Ports that were ever activated since the last Prepare, one bit per port: with the mapped
// channels, the ports the switch has to look at.
extern std::atomic<uint64_t> playbackPortsUsed;

inline bool validPort(int32_t port) {
    return static_cast<uint32_t>(port) <= static_cast<uint32_t>(kPortsPerDirection - 1);
}

// Sets a running flag and counts the start.
void setRunning(std::atomic<uint32_t>& flag);
inline bool isRunning(const std::atomic<uint32_t>& flag) { return flag.load() & 1u; }

// The sample width of a port: its channel's own while a channel is mapped to it, the
// direction's width otherwise.
int32_t playbackSampleBytes(int32_t port);
int32_t captureSampleBytes(int32_t port);

// 0, -994 (no memory), or -999 when the driver's thread stays inside the switch that is ending
// the port (the copy is then not kept).
int32_t queuePlayback(int32_t port, const void* data, int32_t length);
// Arms a port that is the application's. Continuing: the buffer carries on the chain
// of queued buffers that the port ran out of (see CapturePort).
void armCapture(int32_t port, void* buffer, int32_t length, bool continuing = false);
void resetPlaybackPort(int32_t port);
void resetCapturePort(int32_t port);  // keeps the overrun count
// False when the wait for a switch in progress ran out: the flag is clear, the ports are left
// as they were (see switch_gate.h); a capture stop then completes once that switch has
// returned (see capture_ports.h).
bool stopPlayback();
bool stopCapture();
// Sets playbackRunning; a stop still waiting for its switch is given up (its ports play on).
void setPlaybackRunning();
// Completes the stops of both directions whose switch has returned (see stuck_stop.h); true
// when none is left waiting.
bool settleStops();
// Empty every port of the table as a stop does, once no switch can touch them.
void emptyPlaybackPorts();
void emptyCapturePorts();

int32_t setPlayBuffer(const void* data, int32_t length, int32_t port);
int32_t setCaptureBuffer(void* buffer, int32_t length, int32_t port);
bool portPlaying(int32_t port);
bool portCapturing(int32_t port);

}  // namespace tg
