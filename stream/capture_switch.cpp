#include "stream/capture_switch.h"

#include <cstring>

#include "stream/ports.h"
#include "stream/switch_gate.h"

namespace tg {
namespace {

// Copies `bytes` from `offset` of a half of `halfSpan` bytes, never past its end.
void copyFromHalf(unsigned char* to, const unsigned char* half, int64_t offset, int64_t bytes,
                  int64_t halfSpan) {
    if (offset + bytes > halfSpan) bytes = halfSpan - offset;
    if (bytes > 0) std::memcpy(to, half + offset, bytes);
}

uint64_t progressWord(uint64_t completed, int64_t frames) {
    return completed << 32 | static_cast<uint32_t>(frames);
}

}  // namespace

void takeInput(SwitchSnapshot& s, int n, const unsigned char* half, int64_t halfSpan) {
    unsigned char* to = s.writePos[n];
    if (!(s.captureWord & 1u) || !to) return;
    CapturePort& c = capturePorts[n];
    const int32_t width = s.inBytes[n];
    const int32_t framesLeft = c.framesLeft;
    if (framesLeft >= s.frames) {
        copyFromHalf(to, half, 0, s.inSpan[n], halfSpan);
    } else {
        // The current buffer fills inside this period: the rest goes to the queued one.
        const int32_t first = framesLeft > 0 ? framesLeft : 0;
        copyFromHalf(to, half, 0, spanBytes(first, width), halfSpan);
        unsigned char* next = c.queued.exchange(nullptr, std::memory_order_acquire);
        s.tookQueued[n] = true;
        s.queued[n] = next;
        if (next) {
            const int32_t frames = c.queuedFrames;
            const int32_t rest = s.frames - first;
            const int32_t into = frames < rest ? (frames > 0 ? frames : 0) : rest;
            copyFromHalf(next, half, spanBytes(first, width), spanBytes(into, width), halfSpan);
            s.queuedFrames[n] = frames;
            s.intoQueued[n] = into;
        }
    }
    std::memset(const_cast<unsigned char*>(half), 0, halfSpan);
}

void advanceCapture(SwitchSnapshot& s) {
    bool stillCapturing = false;
    for (uint64_t ports = s.capturePorts; ports;) {
        const int k = __builtin_ctzll(ports);
        ports &= ports - 1;
        CapturePort& c = capturePorts[k];
        unsigned char* to = s.writePos[k];
        if (!to) {
            // Active without a buffer: the application is re-arming it right now.
            if (!c.idle.load(std::memory_order_acquire)) stillCapturing = true;
            continue;
        }
        if (c.resume) {  // the first period of a buffer that continues a broken chain
            c.overrun.fetch_add((s.index - c.dryAt - 1) * s.frames + c.dryLost,
                                std::memory_order_relaxed);
            c.resume = false;
        }
        const uint64_t completed = c.progress.load(std::memory_order_relaxed) >> 32;
        const int64_t framesLeft = int64_t{c.framesLeft} - s.frames;
        // Compare-exchanges, so a port that the application took back meanwhile stays its own.
        if (framesLeft > 0) {
            if (c.writePos.compare_exchange_strong(to, to + s.inSpan[k])) {
                c.framesLeft = static_cast<int32_t>(framesLeft);
                const int64_t inCurrent = c.progress.load(std::memory_order_relaxed) & 0xFFFFFFFFu;
                c.progress.store(progressWord(completed, inCurrent + s.frames));
            }
            stillCapturing = true;
            continue;
        }
        // The current buffer is full. Go on in the queued buffer the fill took, or one that came
        // after it; frames of this period that found neither are lost.
        const int32_t first = c.framesLeft > 0 ? c.framesLeft : 0;
        uint64_t done = 1;
        int64_t lost = 0;
        unsigned char* next = s.tookQueued[k] ? s.queued[k] : nullptr;
        int32_t into = next ? s.intoQueued[k] : 0;
        int32_t nextFrames = next ? s.queuedFrames[k] : 0;
        if (next && nextFrames - into <= 0) {
            done = 2;  // filled in this period too
            lost = s.frames - first - into;
            next = nullptr;
        } else if (!next && s.tookQueued[k]) {
            lost = s.frames - first;
        }
        if (!next) {
            // Exactly full at the end of the period, or out of queued buffers.
            next = takeOrClose(c.queued, kClosedCapture);
            into = 0;
            nextFrames = next ? c.queuedFrames : 0;
        }
        unsigned char* target = next ? next + spanBytes(into, s.inBytes[k]) : nullptr;
        if (!c.writePos.compare_exchange_strong(to, target)) {
            stillCapturing = true;
            continue;
        }
        if (next) {
            if (lost) c.overrun.fetch_add(lost, std::memory_order_relaxed);
            c.framesLeft = nextFrames - into;
            c.progress.store(progressWord(completed + done, into));
            stillCapturing = true;
        } else {
            c.framesLeft = 0;
            c.progress.store(progressWord(completed + done, 0));
            c.dry = true;
            c.dryAt = s.index;
            c.dryLost = static_cast<int32_t>(lost);
            c.idle.store(true, std::memory_order_release);
        }
    }
    uint32_t seen = s.captureWord;
    if (!stillCapturing) captureRunning.compare_exchange_strong(seen, seen & ~1u);
}

}  // namespace tg
