// The port tables and the application side of the hand-over (see ports.h).
#include "stream/ports.h"

#include <cstring>

#include "host/asio_abi.h"
#include "host/channel_map.h"
#include "host/host_state.h"
#include "stream/copy_reclaimer.h"
#include "stream/stuck_stop.h"
#include "stream/switch_gate.h"

namespace tg {

namespace {
// Never allocated, never freed, never written: only its address is used.
PlayCopy closedSlot{};
}  // namespace

PlayCopy* const kClosedSlot = &closedSlot;

// Constant-initialised: every port starts empty and idle, the flag clear.
PlaybackPort playbackPorts[kPortsPerDirection];
std::atomic<uint32_t> playbackRunning{0};
std::atomic<uint64_t> playbackPortsUsed{0};

namespace {

// An activation counts in the flag's word, so a clear decided before it fails.
void noteActivation(std::atomic<uint32_t>& flag) { flag.fetch_add(2u); }

uint64_t portBit(int32_t port) { return uint64_t{1} << port; }

StuckStop stuckPlaybackStop;

// A playback stop that ran out of waiting completes once its switch has returned.
bool settlePlaybackStop(bool wait = false) {
    bool due = false;
    const bool settled = stuckPlaybackStop.settle(wait, &due);
    if (due) emptyPlaybackPorts();
    return settled;
}

// The port is the application's (idle): fill it and publish readPos last.
void activate(int32_t port, PlayCopy* copy) {
    PlaybackPort& p = playbackPorts[port];
    PlayCopy* closed = kClosedSlot;
    p.pending.compare_exchange_strong(closed, nullptr);  // a leftover copy stays: it plays next
    p.block = copy;
    p.length = copy->length;
    p.consumed = 0;
    p.idle.store(false);
    playbackPortsUsed.fetch_or(portBit(port));
    p.readPos.store(copy->bytes);
    noteActivation(playbackRunning);
}

// The port ended while our copy went into its slot: make the copy the current one, and set the
// flag again in case that switch cleared it, as a port that answered active expects.
int32_t playAfterEnd(int32_t port, PlayCopy* copy) {
    PlaybackPort& p = playbackPorts[port];
    if (!waitUntilIdle(p.idle)) {
        PlayCopy* mine = copy;
        p.pending.compare_exchange_strong(mine, kClosedSlot);
        freeCopy(copy);
        return ASE_HWMalfunction;
    }
    p.pending.store(nullptr);
    activate(port, copy);
    setPlaybackRunning();
    return ASE_OK;
}

// Without a reclaimer (no stream prepared, or it could not start) a hand-over or a stop does
// its work.
void reclaimWithoutReclaimer() {
    if (!reclaimerRunning()) reclaimRetiredCopies();
}

void emptyPlaybackPort(PlaybackPort& p) {
    p.idle.store(true);
    freeCopy(p.block);
    p.block = nullptr;
    p.readPos.store(nullptr);
    p.length = 0;
    p.consumed = 0;
}

}  // namespace

void setRunning(std::atomic<uint32_t>& flag) {
    uint32_t word = flag.load();
    while (!flag.compare_exchange_weak(word, (word + 2u) | 1u)) {
    }
}

int32_t playbackSampleBytes(int32_t port) {
    return port < channelMap.outputCount ? channelMap.sampleBytes[port]
                                         : hostState.outputSampleBytes;
}

int32_t captureSampleBytes(int32_t port) {
    return port < channelMap.inputCount ? channelMap.sampleBytes[channelMap.outputCount + port]
                                        : hostState.inputSampleBytes;
}

int32_t queuePlayback(int32_t port, const void* data, int32_t length) {
    reclaimWithoutReclaimer();
    if (!settlePlaybackStop(true)) return ASE_HWMalfunction;
    // The new copy is made in full before the port is touched: a refusal leaves it as it was,
    // and a pending copy stays in the slot, ready for the switch, until it is replaced.
    PlayCopy* copy = makeCopy(data, length);
    if (!copy) return ASE_NoMemory;
    PlaybackPort& p = playbackPorts[port];
    if (p.idle.load()) {
        activate(port, copy);
        return ASE_OK;
    }
    // The latest hand-over wins: one exchange puts it in and hands back the copy it replaces,
    // whose block serves a later hand-over of a fitting size.
    PlayCopy* older = p.pending.exchange(copy);
    if (older == kClosedSlot) return playAfterEnd(port, copy);
    recycleCopy(older);
    return ASE_OK;
}

void resetPlaybackPort(int32_t port) {
    PlaybackPort& p = playbackPorts[port];
    PlayCopy* pending = p.pending.exchange(nullptr);
    if (pending != kClosedSlot) freeCopy(pending);
    emptyPlaybackPort(p);
}

void emptyPlaybackPorts() {
    for (PlaybackPort& p : playbackPorts) emptyPlaybackPort(p);  // pending copies stay
    stuckPlaybackStop.giveUp();
}

bool stopPlayback() {
    reclaimWithoutReclaimer();
    // Not playing: nothing changes, unless an earlier stop is still waiting for its switch.
    if (!(playbackRunning.fetch_and(~1u) & 1u)) return settlePlaybackStop(true);
    if (!waitForSwitch() && !stuckPlaybackStop.hold()) return false;
    emptyPlaybackPorts();
    return true;
}

void setPlaybackRunning() {
    stuckPlaybackStop.giveUp();
    setRunning(playbackRunning);
}

bool settleStops() { return settlePlaybackStop() & settleCaptureStop(); }

int32_t setPlayBuffer(const void* data, int32_t length, int32_t port) {
    if (!data || !validPort(port) || length < 0) return ASE_InvalidParameter;
    return queuePlayback(port, data, length);
}

int32_t setCaptureBuffer(void* buffer, int32_t length, int32_t port) {
    // A negative length has no bytes to clear, and without a sample width there are no frames.
    if (!buffer || !validPort(port) || length < 0 || captureSampleBytes(port) <= 0)
        return ASE_InvalidParameter;
    // Refused with the port as it was when the switch that holds it does not return.
    if (!settleCaptureStop(true) || !takeBackCapture(port)) return ASE_HWMalfunction;
    std::memset(buffer, 0, static_cast<size_t>(length));
    armCapture(port, buffer, length);
    return ASE_OK;
}

// The queries free nothing: they cost the same whatever the switch retired.
bool portPlaying(int32_t port) {
    settlePlaybackStop();  // a port that a stuck switch still holds answers active
    return validPort(port) && !playbackPorts[port].idle.load();
}
bool portCapturing(int32_t port) {
    settleCaptureStop();  // a port that a stuck switch still holds answers active
    return validPort(port) && !capturePorts[port].idle.load();
}

}  // namespace tg
