// The capture half of the buffer switch, one port at a time: readCapturePort reads the port
// (taking its queued buffer when the current one fills in this period), takeHalf appends the
// input half of this period to the port's buffers and clears the half, and after outputReady
// advanceCapture moves the port on. Inline: the switch calls them for every capture port of
// every period.
#pragma once

#include <cstring>

#include "stream/capture_ports.h"
#include "stream/switch_gate.h"
#include "stream/switch_period.h"
#include "stream/switch_plan.h"

namespace tg {
namespace capture_switch {

// Copies `bytes` from `offset` of a half of `halfSpan` bytes, never past its end; a port
// without a half (no channel) has nothing to copy.
inline void copyFromHalf(unsigned char* to, const unsigned char* half, int64_t offset,
                         int64_t bytes, int64_t halfSpan) {
    if (offset + bytes > halfSpan) bytes = halfSpan - offset;
    if (half && bytes > 0) std::memcpy(to, half + offset, bytes);
}

// Reads a queued buffer the switch took and gives its entry back at once.
inline unsigned char* readEntry(QueuedCapture* q, int32_t* frames) {
    if (!q) return nullptr;
    unsigned char* buffer = q->buffer;
    *frames = q->frames;
    q->inUse.store(false, std::memory_order_release);
    return buffer;
}

// The one writer's stores: the working fields, then what the application polls (the port's
// word of the progress table, which the switch's loop names by the port's index).
inline void publish(CapturePort& c, std::atomic<uint64_t>& progress, unsigned char* writePos,
                    int32_t framesLeft, uint32_t completed, int32_t inCurrent) {
    c.framesLeft = framesLeft;
    c.completed = completed;
    c.inCurrent = inCurrent;
    c.writePos.store(writePos, std::memory_order_relaxed);
    progress.store(captureProgressWord(completed, inCurrent), std::memory_order_release);
}

inline void addOverrun(CapturePort& c, int64_t frames) {
    if (frames > 0)
        c.overrun.store(c.overrun.load(std::memory_order_relaxed) + frames,
                        std::memory_order_release);
}

}  // namespace capture_switch

// What a capture port's take read and did, for its copies and for its advance after
// outputReady.
struct CaptureTake {
    unsigned char* to;  // null: the port takes nothing in this period
    bool took;          // the queued slot was looked at: the current buffer filled
    unsigned char* next;  // the queued buffer taken, null when there was none
    int32_t frames;       // of that buffer
    int32_t into;         // frames of this period it got
    int64_t first;        // bytes of the half that go to `to`
    int64_t intoBytes;    // and after them, to `next`
};

// Reads a capture port for this period's take and, where its current buffer fills inside the
// period, takes its queued buffer. Copies nothing (see kReadFirst in buffer_switch.cpp). A
// port without a half moves through its buffers as one with a half does, frame for frame.
inline CaptureTake readCapturePort(CapturePort& c, const SwitchPeriod& t, int64_t span,
                                   int32_t width) {
    using namespace capture_switch;
    CaptureTake x{nullptr, false, nullptr, 0, 0, 0, 0};
    if (!(t.captureWord & 1u)) return x;
    // After the switch's entry (seq_cst): a take-back that began before it is seen here.
    x.to = c.claimed.load() ? nullptr : c.writePos.load(std::memory_order_acquire);
    if (!x.to) return x;
    const int32_t framesLeft = c.framesLeft;
    if (framesLeft >= t.frames) {
        x.first = span;
        return x;
    }
    // The current buffer fills inside this period: the rest goes to the queued one.
    const int32_t first = framesLeft > 0 ? framesLeft : 0;
    x.first = spanBytes(first, width);
    x.took = true;
    x.next = readEntry(c.queued.exchange(nullptr, std::memory_order_acquire), &x.frames);
    if (x.next) {
        const int32_t rest = t.frames - first;
        x.into = x.frames < rest ? (x.frames > 0 ? x.frames : 0) : rest;
        x.intoBytes = spanBytes(x.into, width);
    }
    return x;
}

// Appends an input half of this period (null for a port without one) to its port's buffers
// as the take says, and clears the half; an input half of a port that takes nothing is left
// alone.
inline void takeHalf(unsigned char* half, const CaptureTake& x, int64_t span) {
    using namespace capture_switch;
    if (!x.to || !half) return;
    if (x.first == span) {  // the common period: the whole half into the current buffer
        std::memcpy(x.to, half, span);
    } else {
        copyFromHalf(x.to, half, 0, x.first, span);
        if (x.next) copyFromHalf(x.next, half, x.first, x.intoBytes, span);
    }
    std::memset(half, 0, span);
}

// Moves a port on by one span; true while it captures on.
inline bool advanceCapture(CapturePort& c, std::atomic<uint64_t>& progress,
                           const SwitchPeriod& t, const CaptureTake& x, int64_t span,
                           int32_t width) {
    using namespace capture_switch;
    if (!(t.captureWord & 1u)) return false;
    unsigned char* to = x.to;
    if (!to) {
        // Active without a buffer in this call: the application is re-arming it right now.
        return !c.idle.load(std::memory_order_acquire);
    }
    const int32_t framesLeft = c.framesLeft;
    const int32_t first = framesLeft > 0 ? framesLeft : 0;
    if (c.resume) {  // the first period of a buffer that continues a broken chain
        addOverrun(c, (t.index - c.dryAt - 1) * t.frames + c.dryLost);
        c.resume = false;
    }
    const int64_t left = int64_t{framesLeft} - t.frames;
    if (left > 0) {
        publish(c, progress, to + span, static_cast<int32_t>(left), c.completed,
                c.inCurrent + t.frames);
        return true;
    }
    // The current buffer is full. Go on in the queued buffer the fill took, or one that came
    // after it; frames of this period that found neither are lost.
    uint32_t done = 1;
    int64_t lost = 0;
    unsigned char* next = x.next;
    int32_t into = x.into;
    int32_t nextFrames = x.frames;
    if (next && nextFrames - into <= 0) {
        done = 2;  // filled in this period too
        lost = t.frames - first - into;
        next = nullptr;
    } else if (!next && x.took) {
        lost = t.frames - first;
    }
    if (!next) {
        // Exactly full at the end of the period, or out of queued buffers.
        next = readEntry(takeOrClose(c.queued, kClosedCapture), &nextFrames);
        into = 0;
    }
    if (next) {
        addOverrun(c, lost);
        publish(c, progress, next + spanBytes(into, width), nextFrames - into, c.completed + done,
                into);
        return true;
    }
    publish(c, progress, nullptr, 0, c.completed + done, 0);
    c.dry = true;
    c.dryAt = t.index;
    c.dryLost = static_cast<int32_t>(lost);
    c.idle.store(true, std::memory_order_release);
    return false;
}

}  // namespace tg
