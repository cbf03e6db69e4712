// The capture port table and the application side of its hand-over (see capture_ports.h).
#include "stream/capture_ports.h"

#include "stream/ports.h"
#include "stream/stuck_stop.h"
#include "stream/switch_gate.h"

namespace tg {

namespace {
QueuedCapture closedCapture;  // never queued: only its address is used
}  // namespace

QueuedCapture* const kClosedCapture = &closedCapture;

// Constant-initialised: every port starts empty and idle, the flag clear.
CapturePort capturePorts[kPortsPerDirection];
alignas(kCacheLine) std::atomic<uint64_t> captureProgressWords[kPortsPerDirection];
std::atomic<uint32_t> captureRunning{0};
std::atomic<uint64_t> capturePortsUsed{0};

namespace {

StuckStop stuckStop;

void clearQueue(CapturePort& c) {
    c.queued.store(nullptr);
    for (QueuedCapture& q : c.queue) q.inUse.store(false);
}

// The chains of the ports that ran out end: a buffer queued on one later starts afresh. Only
// while no switch works on the ports: the idle ones are the application's.
void endBrokenChains() {
    for (CapturePort& c : capturePorts)
        if (c.idle.load()) c.dry = false;
}

}  // namespace

bool takeBackCapture(int32_t port) {
    CapturePort& c = capturePorts[port];
    if (c.idle.load()) return true;
    c.claimed.store(true);
    if (waitForSwitch()) return true;
    c.claimed.store(false);  // nothing else was changed: the port is as it was
    return false;
}

void armCapture(int32_t port, void* buffer, int32_t length, bool continuing) {
    CapturePort& c = capturePorts[port];
    c.framesLeft = length / captureSampleBytes(port);
    clearQueue(c);
    c.resume = continuing && c.dry;
    c.dry = false;
    if (!c.resume) c.completed = 0;
    c.inCurrent = 0;
    captureProgressWords[port].store(captureProgressWord(c.completed, 0));
    c.idle.store(false);
    capturePortsUsed.fetch_or(uint64_t{1} << port);
    c.writePos.store(static_cast<unsigned char*>(buffer));
    c.claimed.store(false);
    captureRunning.fetch_add(2u);  // an activation: a clear decided before it fails
}

void resetCapturePort(int32_t port) {
    CapturePort& c = capturePorts[port];
    c.writePos.store(nullptr);
    clearQueue(c);
    c.framesLeft = 0;
    c.inCurrent = 0;
    c.dry = false;
    c.resume = false;
    captureProgressWords[port].store(captureProgressWord(c.completed, 0));
    c.claimed.store(false);
    c.idle.store(true);
}

void resetCaptureCounters() {
    for (int32_t port = 0; port < kPortsPerDirection; ++port) {
        CapturePort& c = capturePorts[port];
        c.overrun.store(0);
        c.dry = false;
        c.resume = false;
        if (c.idle.load()) {
            c.completed = 0;
            captureProgressWords[port].store(0);
        }
    }
}

void emptyCapturePorts() {
    for (int32_t k = 0; k < kPortsPerDirection; ++k) resetCapturePort(k);
    stuckStop.giveUp();
}

bool stopCapture() {
    // Not capturing: the armed ports stay armed, unless an earlier stop is still waiting for
    // its switch; the take ends all the same, as when the last port ran out just after the stop.
    if (!(captureRunning.fetch_and(~1u) & 1u)) {
        if (!settleCaptureStop(true)) return false;
        endBrokenChains();
        return true;
    }
    if (!waitForSwitch() && !stuckStop.hold()) return false;
    emptyCapturePorts();
    return true;
}

bool settleCaptureStop(bool wait) {
    bool due = false;
    const bool settled = stuckStop.settle(wait, &due);
    if (due) emptyCapturePorts();
    return settled;
}

void setCaptureRunning() {
    stuckStop.giveUp();
    setRunning(captureRunning);
}

}  // namespace tg
