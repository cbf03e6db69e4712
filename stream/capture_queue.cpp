#include "stream/capture_queue.h"

#include <cstring>

#include "host/asio_abi.h"
#include "stream/ports.h"
#include "stream/switch_gate.h"

namespace tg {
namespace {

// The port ran full while the buffer was on its way (its slot was closed): it continues the
// chain at once, and capture runs on as a port that answered active expects. When the switch
// stays stuck before the port is idle, the slot is closed again, as it was.
int32_t continueAfterEnd(int32_t port, QueuedCapture* mine, int32_t result) {
    CapturePort& c = capturePorts[port];
    if (!waitUntilIdle(c.idle)) {
        QueuedCapture* expected = mine;
        c.queued.compare_exchange_strong(expected, kClosedCapture);
        mine->inUse.store(false);
        return ASE_HWMalfunction;
    }
    armCapture(port, mine->buffer, mine->frames * captureSampleBytes(port), true);
    setCaptureRunning();
    return result;
}

// One that neither sits in the slot nor is being read by the switch: of three there is one.
QueuedCapture* freeEntry(CapturePort& c) {
    for (;;)
        for (QueuedCapture& q : c.queue)
            if (!q.inUse.load(std::memory_order_acquire)) return &q;
}

}  // namespace

int32_t queueCaptureBuffer(void* buffer, int32_t length, int32_t port) {
    if (!buffer || !validPort(port) || length < 0 || captureSampleBytes(port) <= 0)
        return ASE_InvalidParameter;
    if (!settleCaptureStop(true)) return ASE_HWMalfunction;
    CapturePort& c = capturePorts[port];
    // The buffer is ready before it can be reached: zeroed, its frame count beside it.
    std::memset(buffer, 0, static_cast<size_t>(length));
    if (c.idle.load()) {
        armCapture(port, buffer, length, true);
        return ASE_OK;
    }
    QueuedCapture* mine = freeEntry(c);
    mine->buffer = static_cast<unsigned char*>(buffer);
    mine->frames = length / captureSampleBytes(port);
    mine->inUse.store(true, std::memory_order_relaxed);
    QueuedCapture* older = c.queued.exchange(mine);
    if (older == kClosedCapture) return continueAfterEnd(port, mine, ASE_OK);
    if (!older) return ASE_OK;
    older->inUse.store(false);  // never reached: the caller's again
    return kCaptureReplaced;
}

int32_t captureProgress(int32_t port, int32_t* framesInCurrent) {
    if (!validPort(port)) return ASE_InvalidParameter;
    const uint64_t progress = captureProgressWords[port].load(std::memory_order_acquire);
    if (framesInCurrent) *framesInCurrent = static_cast<int32_t>(progress & 0xFFFFFFFFu);
    return static_cast<int32_t>(progress >> 32);
}

int64_t captureOverrun(int32_t port) {
    if (!validPort(port)) return ASE_InvalidParameter;
    return capturePorts[port].overrun.load(std::memory_order_acquire);
}

}  // namespace tg
