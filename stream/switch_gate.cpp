// One switch at a time, the stream gate and the bounded wait (see switch_gate.h).
#include "stream/switch_gate.h"

#include <thread>

#include "host/host_state.h"
#include "host/driver_events.h"

namespace tg {

OwnLine<uint32_t> switchSequence{0};

namespace gate {

std::atomic<bool> streamGate{false};
OwnLine<int64_t> switches{0};
// The driver's thread updates this count as a switch exits, so it must not compile to a hidden
// lock.
static_assert(std::atomic<int64_t>::is_always_lock_free);

void noteSwitchWithoutStream() { noteDriverEvent(kEventSwitchWithoutStream); }

}  // namespace gate

namespace {

std::chrono::steady_clock::duration waitBound() {
    const double rate = hostState.sampleRate;
    const int32_t frames = hostState.bufferSizePreferred;
    std::chrono::steady_clock::duration bound = kMinSwitchWait;
    // Without a rate or buffer size the minimum stands, and nothing divides by zero. At 48000 Hz,
    // 512 frames give 43 ms, so 250 ms stays; 4096 frames give 341 ms.
    if (rate > 0 && frames > 0) {
        const std::chrono::duration<double> periods(4.0 * frames / rate);
        if (periods > bound) bound = std::chrono::duration_cast<decltype(bound)>(periods);
    }
    return bound;
}

}  // namespace

void openStreamGate() {
    // Zeroed before the gate opens, or the reset could wipe out a switch already counted.
    gate::switches.store(0);
    gate::streamGate.store(true);
}
void closeStreamGate() { gate::streamGate.store(false); }

bool waitForSwitch() {
    const uint32_t seq = switchSequence.load();
    if (!(seq & 1u)) return true;
    const auto start = std::chrono::steady_clock::now();
    const auto spin = std::chrono::microseconds(200);
    const auto bound = waitBound();
    // Any change ends the wait, even to a later odd value: the switch seen at the start has then
    // returned.
    while (switchSequence.load() == seq) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited > bound) return false;
        if (waited < spin)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool waitUntilIdle(const std::atomic<bool>& idle) {
    for (int spin = 0; spin < 64; ++spin) {
        if (idle.load()) return true;
        std::this_thread::yield();
    }
    // The result is dropped because the flag itself decides, whether the switch returned or the
    // bound ran out.
    waitForSwitch();
    return idle.load();
}

}  // namespace tg
