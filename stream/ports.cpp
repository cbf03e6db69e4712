// The port tables and the application side of the hand-over (see ports.h).
#include "stream/ports.h"

#include <cstddef>
#include <cstring>
#include <thread>

#include "host/asio_abi.h"
#include "host/host_state.h"
#include "platform/os.h"

namespace tg {

// Constant-initialised: every port starts empty and idle, both flags clear.
PlaybackPort playbackPorts[kPortsPerDirection];
CapturePort capturePorts[kPortsPerDirection];
std::atomic<uint32_t> playbackRunning{0};
std::atomic<uint32_t> captureRunning{0};
std::atomic<uint32_t> switchSequence{0};

namespace {

// An activation counts in the flag's word, so a clear decided before it fails.
void noteActivation(std::atomic<uint32_t>& flag) { flag.fetch_add(2u); }

PlayCopy* makeCopy(const void* data, int32_t length) {
    if (length < 0) return nullptr;
    auto* copy = static_cast<PlayCopy*>(
        os::heapAlloc(offsetof(PlayCopy, bytes) + static_cast<size_t>(length)));
    if (!copy) return nullptr;
    copy->length = length;
    if (length > 0) std::memcpy(copy->bytes, data, static_cast<size_t>(length));
    return copy;
}

// The port is the application's (idle): fill it and publish readPos last.
void activate(PlaybackPort& p, PlayCopy* copy) {
    p.block = copy;
    p.length = copy->length;
    p.consumed = 0;
    p.idle.store(false);
    p.readPos.store(copy->bytes);
    noteActivation(playbackRunning);
}

}  // namespace

void setRunning(std::atomic<uint32_t>& flag) {
    uint32_t word = flag.load();
    while (!flag.compare_exchange_weak(word, (word + 2u) | 1u)) {
    }
}

void waitForSwitch() {
    const uint32_t seq = switchSequence.load();
    if (!(seq & 1u)) return;
    while (switchSequence.load() == seq) std::this_thread::yield();
}

void releaseCopy(PlayCopy* copy) { os::heapFree(copy); }

int32_t queuePlayback(int32_t port, const void* data, int32_t length) {
    PlaybackPort& p = playbackPorts[port];
    if (p.idle.load()) {
        PlayCopy* copy = makeCopy(data, length);
        if (!copy) return ASE_NoMemory;
        activate(p, copy);  // a leftover pending copy stays and plays after this one
        return ASE_OK;
    }
    if (PlayCopy* older = p.pending.exchange(nullptr)) releaseCopy(older);
    PlayCopy* copy = makeCopy(data, length);
    if (!copy) return ASE_NoMemory;
    p.pending.store(copy);
    // The port may have run out before our copy was in place: then take it back and play it.
    if (p.idle.load()) {
        if (PlayCopy* mine = p.pending.exchange(nullptr)) activate(p, mine);
    }
    return ASE_OK;
}

void takeBackCapture(int32_t port) {
    capturePorts[port].writePos.exchange(nullptr);
    waitForSwitch();
}

void armCapture(int32_t port, void* buffer, int32_t length) {
    CapturePort& c = capturePorts[port];
    c.framesLeft = length / hostState.inputSampleBytes;
    c.idle.store(false);
    c.writePos.store(static_cast<unsigned char*>(buffer));
    noteActivation(captureRunning);
}

void resetPlaybackPort(int32_t port) {
    PlaybackPort& p = playbackPorts[port];
    releaseCopy(p.block);
    releaseCopy(p.pending.exchange(nullptr));
    p.block = nullptr;
    p.readPos.store(nullptr);
    p.length = 0;
    p.consumed = 0;
    p.idle.store(true);
}

void resetCapturePort(int32_t port) {
    CapturePort& c = capturePorts[port];
    c.writePos.store(nullptr);
    c.framesLeft = 0;
    c.idle.store(true);
}

void stopPlayback() {
    if (!(playbackRunning.fetch_and(~1u) & 1u)) return;
    waitForSwitch();
    for (PlaybackPort& p : playbackPorts) {
        p.idle.store(true);
        releaseCopy(p.block);
        p.block = nullptr;
        p.readPos.store(nullptr);
        p.length = 0;
        p.consumed = 0;
    }
}

void stopCapture() {
    if (!(captureRunning.fetch_and(~1u) & 1u)) return;
    waitForSwitch();
    for (CapturePort& c : capturePorts) {
        c.writePos.store(nullptr);
        c.framesLeft = 0;
        c.idle.store(true);
    }
}

int32_t setPlayBuffer(const void* data, int32_t length, int32_t port) {
    if (!data || !validPort(port)) return ASE_InvalidParameter;
    return queuePlayback(port, data, length);
}

int32_t setCaptureBuffer(void* buffer, int32_t length, int32_t port) {
    // A negative length has no bytes to clear, and without a sample width there are no frames.
    if (!buffer || !validPort(port) || length < 0 || hostState.inputSampleBytes <= 0)
        return ASE_InvalidParameter;
    takeBackCapture(port);
    std::memset(buffer, 0, static_cast<size_t>(length));
    armCapture(port, buffer, length);
    return ASE_OK;
}

bool portPlaying(int32_t port) { return validPort(port) && !playbackPorts[port].idle.load(); }
bool portCapturing(int32_t port) { return validPort(port) && !capturePorts[port].idle.load(); }

}  // namespace tg
