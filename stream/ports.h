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
#include "stream/play_copy.h"

namespace tg {

extern PlayCopy* const kClosedSlot;
extern unsigned char* const kClosedCapture;

struct PlaybackPort {
    PlayCopy* block = nullptr;                      // the current copy, or null
    std::atomic<PlayCopy*> pending{nullptr};        // the queued copy, or kClosedSlot
    std::atomic<unsigned char*> readPos{nullptr};   // next byte to play; null: nothing to play
    int32_t length = 0;                             // bytes of the current copy to play
    int32_t consumed = 0;                           // bytes handed to the driver so far
    std::atomic<bool> idle{true};
};

// A capture port fills its current buffer and may hold one queued buffer behind it: when the
// current one fills inside a period, the rest of that period goes to the start of the queued
// one, which becomes current. The queued slot holds null, a buffer, or kClosedCapture, with the
// same rule as the pending slot of a playback port. A chain of queued buffers that breaks (the
// port ran full with nothing queued) is remembered, so that a buffer queued later continues the
// chain and the frames in between count as the port's overrun.
struct CapturePort {
    std::atomic<unsigned char*> writePos{nullptr};  // where the next input lands; null: none
    int32_t framesLeft = 0;
    std::atomic<bool> idle{true};
    std::atomic<unsigned char*> queued{nullptr};    // the next buffer, or kClosedCapture
    int32_t queuedFrames = 0;                       // written before the buffer is queued
    std::atomic<uint64_t> progress{0};  // completed buffers << 32 | frames in the current one
    std::atomic<int64_t> overrun{0};    // frames that found no buffer, since Prepare
    // Where the chain broke: written by the switch before idle = 1.
    bool dry = false;
    int64_t dryAt = 0;       // the switch in which the port ran full
    int32_t dryLost = 0;     // frames of that switch that found no buffer
    bool resume = false;     // set before writePos: the new buffer continues the chain
};

extern PlaybackPort playbackPorts[kPortsPerDirection];
extern CapturePort capturePorts[kPortsPerDirection];
extern std::atomic<uint32_t> playbackRunning;
extern std::atomic<uint32_t> captureRunning;

// Ports that were ever activated since the last Prepare, one bit per port: with the mapped
// channels, the ports the switch has to look at.
extern std::atomic<uint64_t> playbackPortsUsed;
extern std::atomic<uint64_t> capturePortsUsed;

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
// Takes a capture port back from the driver thread: once this returns true, its buffer switch
// never writes the port's old buffer again, and it may be armed anew. False: a switch is stuck
// and may still write it; the port is left alone.
bool takeBackCapture(int32_t port);
// Arms a port that is the application's. Continuing: the buffer carries on the chain
// of queued buffers that the port ran out of (see CapturePort).
void armCapture(int32_t port, void* buffer, int32_t length, bool continuing = false);
void resetPlaybackPort(int32_t port);
void resetCapturePort(int32_t port);  // keeps the overrun count
void resetCaptureOverruns();
// False when the wait for a switch in progress ran out: the flag is clear, the ports are left
// as they were (see switch_gate.h).
bool stopPlayback();
bool stopCapture();
// Empty every port of the table as a stop does, once no switch can touch them.
void emptyPlaybackPorts();
void emptyCapturePorts();

int32_t setPlayBuffer(const void* data, int32_t length, int32_t port);
int32_t setCaptureBuffer(void* buffer, int32_t length, int32_t port);
bool portPlaying(int32_t port);
bool portCapturing(int32_t port);

}  // namespace tg
