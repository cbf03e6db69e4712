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

// Reads a queued buffer the switch took and gives its entry back at once.
unsigned char* readEntry(QueuedCapture* q, int32_t* frames) {
    if (!q) return nullptr;
    unsigned char* buffer = q->buffer;
    *frames = q->frames;
    q->inUse.store(false, std::memory_order_release);
    return buffer;
}

// The one writer's stores: the working fields, then what the application polls.
void publish(CapturePort& c, unsigned char* writePos, int32_t framesLeft, uint32_t completed,
             int32_t inCurrent) {
    c.framesLeft = framesLeft;
    c.completed = completed;
    c.inCurrent = inCurrent;
    c.writePos.store(writePos, std::memory_order_relaxed);
    c.progress.store(captureProgressWord(completed, inCurrent), std::memory_order_release);
}

void addOverrun(CapturePort& c, int64_t frames) {
    if (frames > 0)
        c.overrun.store(c.overrun.load(std::memory_order_relaxed) + frames,
                        std::memory_order_release);
}

}  // namespace

unsigned char* captureTarget(int port) {
    const CapturePort& c = capturePorts[port];
    // After the switch's entry (seq_cst): a take-back that began before it is seen here.
    if (c.claimed.load()) return nullptr;
    return c.writePos.load(std::memory_order_acquire);
}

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
        int32_t frames = 0;
        unsigned char* next =
            readEntry(c.queued.exchange(nullptr, std::memory_order_acquire), &frames);
        s.tookQueued[n] = true;
        s.queued[n] = next;
        if (next) {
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
            // Active without a buffer in this call: the application is re-arming it right now.
            if (!c.idle.load(std::memory_order_acquire)) stillCapturing = true;
            continue;
        }
        if (c.resume) {  // the first period of a buffer that continues a broken chain
            addOverrun(c, (s.index - c.dryAt - 1) * s.frames + c.dryLost);
            c.resume = false;
        }
        const int64_t framesLeft = int64_t{c.framesLeft} - s.frames;
        if (framesLeft > 0) {
            publish(c, to + s.inSpan[k], static_cast<int32_t>(framesLeft), c.completed,
                    c.inCurrent + s.frames);
            stillCapturing = true;
            continue;
        }
        // The current buffer is full. Go on in the queued buffer the fill took, or one that came
        // after it; frames of this period that found neither are lost.
        const int32_t first = c.framesLeft > 0 ? c.framesLeft : 0;
        uint32_t done = 1;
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
            next = readEntry(takeOrClose(c.queued, kClosedCapture), &nextFrames);
            into = 0;
        }
        if (next) {
            addOverrun(c, lost);
            publish(c, next + spanBytes(into, s.inBytes[k]), nextFrames - into,
                    c.completed + done, into);
            stillCapturing = true;
            continue;
        }
        publish(c, nullptr, 0, c.completed + done, 0);
        c.dry = true;
        c.dryAt = s.index;
        c.dryLost = static_cast<int32_t>(lost);
        c.idle.store(true, std::memory_order_release);
    }
    uint32_t seen = s.captureWord;
    if (!stillCapturing) captureRunning.compare_exchange_strong(seen, seen & ~1u);
}

}  // namespace tg
