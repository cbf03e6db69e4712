#include "stream/capture_queue.h"

#include <cstring>

#include "host/asio_abi.h"
#include "stream/ports.h"
#include "stream/switch_gate.h"

namespace tg {
namespace {

// The port ran full while the buffer was on its way: it continues the chain at once, and capture
// runs on as a port that answered active expects.
int32_t continueAfterEnd(int32_t port, void* buffer, int32_t length, int32_t result) {
    if (!waitUntilIdle(capturePorts[port].idle)) return ASE_HWMalfunction;
    armCapture(port, buffer, length, true);
    setRunning(captureRunning);
    return result;
}

}  // namespace

int32_t queueCaptureBuffer(void* buffer, int32_t length, int32_t port) {
    if (!buffer || !validPort(port) || length < 0 || captureSampleBytes(port) <= 0)
        return ASE_InvalidParameter;
    CapturePort& c = capturePorts[port];
    if (c.idle.load()) {
        std::memset(buffer, 0, static_cast<size_t>(length));
        armCapture(port, buffer, length, true);
        return ASE_OK;
    }
    unsigned char* older = c.queued.exchange(nullptr);
    if (older == kClosedCapture) {
        std::memset(buffer, 0, static_cast<size_t>(length));
        return continueAfterEnd(port, buffer, length, ASE_OK);
    }
    const int32_t result = older ? kCaptureReplaced : ASE_OK;
    // A switch that took the previous queued buffer may still read its frame count.
    if (!waitForSwitch()) return ASE_HWMalfunction;
    std::memset(buffer, 0, static_cast<size_t>(length));
    c.queuedFrames = length / captureSampleBytes(port);
    if (c.queued.exchange(static_cast<unsigned char*>(buffer)) == kClosedCapture)
        return continueAfterEnd(port, buffer, length, result);
    return result;
}

int32_t captureProgress(int32_t port, int32_t* framesInCurrent) {
    if (!validPort(port)) return ASE_InvalidParameter;
    const CapturePort& c = capturePorts[port];
    const uint64_t progress = c.progress.load();
    if (framesInCurrent)
        *framesInCurrent = c.idle.load() ? 0 : static_cast<int32_t>(progress & 0xFFFFFFFFu);
    return static_cast<int32_t>(progress >> 32);
}

int64_t captureOverrun(int32_t port) {
    if (!validPort(port)) return ASE_InvalidParameter;
    return capturePorts[port].overrun.load();
}

}  // namespace tg
