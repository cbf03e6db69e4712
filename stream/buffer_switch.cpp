// The buffer switch: once per period on the driver's thread, fill every output half from its
// playback port (or with silence), append every input half to its capture port, then move the
// ports on and clear a running flag when nothing of its direction is left.
//
// Each call first reads both running words and every port's tested pointer once, and works on
// that snapshot: a port activated after it waits for the next period, and the running words
// seen on entry are what a clear compares against (see ports.h).
#include "stream/buffer_switch.h"

#include <cstring>

#include "host/asio_host.h"
#include "host/channel_map.h"
#include "host/host_state.h"
#include "stream/ports.h"

namespace tg {
namespace {

constexpr int N = kPortsPerDirection;

struct InProgress {
    InProgress() { switchSequence.fetch_add(1); }
    ~InProgress() { switchSequence.fetch_add(1); }
};

int64_t span(int32_t frames, int32_t sampleBytes) {
    const int64_t bytes = int64_t{frames} * sampleBytes;
    return bytes > 0 ? bytes : 0;
}

struct Snapshot {
    uint32_t playWord;
    uint32_t captureWord;
    unsigned char* readPos[N];
    unsigned char* writePos[N];
    PlayCopy* taken[N];  // the pending copy taken in this period, valid where took[k]
    bool took[N];
};

PlayCopy* takePending(Snapshot& s, int k) {
    if (!s.took[k]) {
        s.taken[k] = playbackPorts[k].pending.exchange(nullptr, std::memory_order_acquire);
        s.took[k] = true;
    }
    return s.taken[k];
}

void fillOutput(Snapshot& s, int n, unsigned char* half, int64_t outSpan) {
    PlaybackPort& p = playbackPorts[n];
    unsigned char* from = s.readPos[n];
    if (!(s.playWord & 1u) || !from || p.idle.load(std::memory_order_acquire)) {
        std::memset(half, 0, outSpan);
        return;
    }
    const int64_t left = int64_t{p.length} - p.consumed;
    if (left >= outSpan) {
        std::memcpy(half, from, outSpan);
        return;
    }
    // The current copy runs out inside this span: its rest, then the pending copy, then zeros.
    const int64_t rest = left > 0 ? left : 0;
    std::memcpy(half, from, rest);
    int64_t more = 0;
    if (PlayCopy* next = takePending(s, n)) {
        more = outSpan - rest < next->length ? outSpan - rest : next->length;
        std::memcpy(half + rest, next->bytes, more);
    }
    std::memset(half + rest + more, 0, outSpan - rest - more);
}

void takeInput(const Snapshot& s, int n, unsigned char* half, int64_t inSpan, int32_t frames) {
    unsigned char* to = s.writePos[n];
    if (!(s.captureWord & 1u) || !to) return;
    const int32_t framesLeft = capturePorts[n].framesLeft;
    const int64_t count = framesLeft < frames ? span(framesLeft, hostState.inputSampleBytes)
                                              : inSpan;
    std::memcpy(to, half, count);
    std::memset(half, 0, inSpan);
}

void advancePlayback(Snapshot& s, int64_t outSpan) {
    bool stillPlaying = false;
    for (int k = 0; k < N; ++k) {
        unsigned char* from = s.readPos[k];
        if (!from) continue;
        PlaybackPort& p = playbackPorts[k];
        const int64_t consumed = int64_t{p.consumed} + outSpan;
        if (consumed < p.length) {
            p.consumed = static_cast<int32_t>(consumed);
            p.readPos.store(from + outSpan, std::memory_order_relaxed);
            stillPlaying = true;
            continue;
        }
        PlayCopy* next = takePending(s, k);
        releaseCopy(p.block);
        if (next) {
            // Step 1 already played `overshoot` bytes of the pending copy; a copy shorter than
            // that ends with nothing left and empties at the next period.
            int64_t overshoot = consumed - p.length;
            if (overshoot > next->length) overshoot = next->length;
            p.block = next;
            p.length = static_cast<int32_t>(next->length - overshoot);
            p.consumed = 0;
            p.readPos.store(next->bytes + overshoot, std::memory_order_relaxed);
            stillPlaying = true;
        } else {
            p.block = nullptr;
            p.length = 0;
            p.consumed = 0;
            p.readPos.store(nullptr, std::memory_order_relaxed);
            p.idle.store(true, std::memory_order_release);
        }
    }
    uint32_t seen = s.playWord;
    if (!stillPlaying) playbackRunning.compare_exchange_strong(seen, seen & ~1u);
}

void advanceCapture(Snapshot& s, int64_t inSpan, int32_t frames) {
    bool stillCapturing = false;
    for (int k = 0; k < N; ++k) {
        CapturePort& c = capturePorts[k];
        unsigned char* to = s.writePos[k];
        if (!to) {
            // Active without a buffer: the application is re-arming it right now.
            if (!c.idle.load(std::memory_order_acquire)) stillCapturing = true;
            continue;
        }
        const int64_t framesLeft = int64_t{c.framesLeft} - frames;
        // A compare-exchange, so a port that the application took back meanwhile stays its own.
        if (framesLeft > 0) {
            if (c.writePos.compare_exchange_strong(to, to + inSpan)) c.framesLeft =
                static_cast<int32_t>(framesLeft);
            stillCapturing = true;
        } else if (c.writePos.compare_exchange_strong(to, nullptr)) {
            c.framesLeft = 0;
            c.idle.store(true, std::memory_order_release);
        } else {
            stillCapturing = true;
        }
    }
    uint32_t seen = s.captureWord;
    if (!stillCapturing) captureRunning.compare_exchange_strong(seen, seen & ~1u);
}

}  // namespace

ASIOTime* bufferSwitchTimeInfo(ASIOTime*, int32_t doubleBufferIndex, ASIOBool) {
    InProgress inProgress;
    Snapshot s;
    s.playWord = playbackRunning.load();
    s.captureWord = captureRunning.load();
    for (int k = 0; k < N; ++k) {
        s.readPos[k] = (s.playWord & 1u) ? playbackPorts[k].readPos.load() : nullptr;
        s.writePos[k] = (s.captureWord & 1u) ? capturePorts[k].writePos.load() : nullptr;
        s.took[k] = false;
    }

    const int32_t frames = hostState.bufferSizePreferred;
    const int64_t outSpan = span(frames, hostState.outputSampleBytes);
    const int64_t inSpan = span(frames, hostState.inputSampleBytes);
    const int half = doubleBufferIndex ? 1 : 0;

    int32_t entries = channelMap.outputCount + channelMap.inputCount;
    if (entries > kChannelMapEntries) entries = kChannelMapEntries;
    for (int32_t e = 0; e < entries; ++e) {
        const ASIOBufferInfo& b = channelMap.bufferList[e];
        auto* buffer = static_cast<unsigned char*>(b.buffers[half]);
        // A driver may switch before it has created its buffers: such a half does not exist.
        if (!buffer || !validPort(b.channelNum)) continue;
        if (b.isInput)
            takeInput(s, b.channelNum, buffer, inSpan, frames);
        else
            fillOutput(s, b.channelNum, buffer, outSpan);
    }

    if (hostState.outputReadySupported) ASIOOutputReady();
    if (s.playWord & 1u) advancePlayback(s, outSpan);
    if (s.captureWord & 1u) advanceCapture(s, inSpan, frames);
    return nullptr;
}

void bufferSwitch(int32_t doubleBufferIndex, ASIOBool directProcess) {
    ASIOTime time;
    std::memset(&time, 0, sizeof time);
    if (ASIOGetSamplePosition(&time.timeInfo.samplePosition, &time.timeInfo.systemTime) == ASE_OK)
        time.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
    bufferSwitchTimeInfo(&time, doubleBufferIndex, directProcess);
}

}  // namespace tg
