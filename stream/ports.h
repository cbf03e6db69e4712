// The playback and capture port tables, the two running flags and their lock-free hand-over
// between the application's threads and the driver's buffer switch.
//
// Ownership. An idle port belongs to the application, an active one to the driver thread.
// Activation writes every field first and publishes the tested pointer (readPos / writePos)
// last; the driver thread empties a port by clearing its fields and publishing idle = 1 last.
// A copy is one heap block with its length in a header, so a pending copy's pointer and length
// travel together through one atomic exchange.
//
// Waiting for the buffer switch. The switch increments `switchSequence` on entry and exit
// (odd: in progress). Stops, resets and re-arms clear their flag or pointer first, then wait
// until the switch that may have seen the old value has returned.
//
// Running flags. Bit 0 of each word is the flag; the other bits count starts and activations.
// The switch clears the flag only by a compare-exchange against the word it read on entry, so a
// start or activation in between is never undone.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/profile.h"

namespace tg {

struct PlayCopy {
    int32_t length;
    int32_t reserved;
    unsigned char bytes[1];
};

struct PlaybackPort {
    PlayCopy* block = nullptr;                      // the current copy, or null
    std::atomic<PlayCopy*> pending{nullptr};        // the queued copy, its length in its header
    std::atomic<unsigned char*> readPos{nullptr};   // next byte to play; null: nothing to play
    int32_t length = 0;                             // bytes of the current copy to play
    int32_t consumed = 0;                           // bytes handed to the driver so far
    std::atomic<bool> idle{true};
};

struct CapturePort {
    std::atomic<unsigned char*> writePos{nullptr};  // where the next input lands; null: none
    int32_t framesLeft = 0;
    std::atomic<bool> idle{true};
};

extern PlaybackPort playbackPorts[kPortsPerDirection];
extern CapturePort capturePorts[kPortsPerDirection];
extern std::atomic<uint32_t> playbackRunning;
extern std::atomic<uint32_t> captureRunning;
extern std::atomic<uint32_t> switchSequence;

inline bool validPort(int32_t port) {
    return static_cast<uint32_t>(port) <= static_cast<uint32_t>(kPortsPerDirection - 1);
}

// Sets a running flag and counts the start.
void setRunning(std::atomic<uint32_t>& flag);
inline bool isRunning(const std::atomic<uint32_t>& flag) { return flag.load() & 1u; }
void waitForSwitch();

int32_t queuePlayback(int32_t port, const void* data, int32_t length);  // 0 or -994
// Takes a capture port back from the driver thread: once this returns, its buffer switch never
// writes the port's old buffer again. Then it may be armed anew.
void takeBackCapture(int32_t port);
void armCapture(int32_t port, void* buffer, int32_t length);
void resetPlaybackPort(int32_t port);
void resetCapturePort(int32_t port);
void stopPlayback();
void stopCapture();

int32_t setPlayBuffer(const void* data, int32_t length, int32_t port);
int32_t setCaptureBuffer(void* buffer, int32_t length, int32_t port);
bool portPlaying(int32_t port);
bool portCapturing(int32_t port);

// A copy's bytes are released on the driver thread when played.
void releaseCopy(PlayCopy* copy);

}  // namespace tg
