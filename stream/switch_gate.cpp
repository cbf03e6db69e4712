// One switch at a time, the stream gate and the bounded wait (see switch_gate.h).
#include "stream/switch_gate.h"

#include <thread>

#include "host/host_state.h"
#include "host/driver_events.h"

namespace tg {

std::atomic<uint32_t> switchSequence{0};

namespace {

std::atomic<bool> streamGate{false};
std::atomic<int64_t> switches{0};
static_assert(std::atomic<int64_t>::is_always_lock_free);

std::chrono::steady_clock::duration waitBound() {
    const double rate = hostState.sampleRate;
    const int32_t frames = hostState.bufferSizePreferred;
    std::chrono::steady_clock::duration bound = kMinSwitchWait;
    if (rate > 0 && frames > 0) {
        const std::chrono::duration<double> periods(4.0 * frames / rate);
        if (periods > bound) bound = std::chrono::duration_cast<decltype(bound)>(periods);
    }
    return bound;
}

}  // namespace

// One word does both: the sequence is odd while a switch is in, and only the switch that made
// it odd writes it. Entry is one compare-exchange from even to odd; exit one release store.
SwitchEntry::SwitchEntry() {
    uint32_t seq = switchSequence.load(std::memory_order_relaxed);
    if ((seq & 1u) || !switchSequence.compare_exchange_strong(seq, seq + 1)) return;
    entered_ = seq + 1;
    owner_ = true;
    working_ = streamGate.load();
    if (!working_) noteDriverEvent(kEventSwitchWithoutStream);
}

SwitchEntry::~SwitchEntry() {
    if (!owner_) return;
    if (working_)
        switches.store(switches.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    switchSequence.store(entered_ + 1, std::memory_order_release);
}

void openStreamGate() {
    switches.store(0);
    streamGate.store(true);
}
void closeStreamGate() { streamGate.store(false); }
int64_t switchCount() { return switches.load(std::memory_order_relaxed); }

bool waitForSwitch() {
    const uint32_t seq = switchSequence.load();
    if (!(seq & 1u)) return true;
    const auto start = std::chrono::steady_clock::now();
    const auto spin = std::chrono::microseconds(200);
    const auto bound = waitBound();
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
    waitForSwitch();
    return idle.load();
}

}  // namespace tg
