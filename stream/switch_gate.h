// What keeps the buffer switch and the application side apart in time:
//
// - One switch at a time. A driver may call the switch from two threads at once or re-enter it
//   (from inside outputReady); only the first entry works, a second one returns at once and
//   touches nothing.
// - The switch sequence. The working switch increments `switchSequence` on entry and on exit
//   (odd: in progress); the odd value is also what keeps a second entry out. Whatever must not run under a switch (a stop, a re-arm, Prepare, Finish)
//   first clears what the switch would read (a flag, a pointer, the gate), then waits until the
//   switch that may have read the old value has returned.
// - The stream gate. Closed while Prepare sets up ports, map and widths and while Finish
//   disposes of the driver's buffers; a switch that finds it closed touches neither the
//   driver's halves nor the ports.
// - Bounded waits. A driver thread stuck inside a switch must not hang the application: a wait
//   spins briefly, then sleeps, and gives up after a few periods (never less than
//   kMinSwitchWait). A caller whose wait ran out frees, resets and re-arms nothing that the
//   stuck switch may touch.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "stream/own_line.h"

namespace tg {

extern OwnLine<uint32_t> switchSequence;

constexpr std::chrono::milliseconds kMinSwitchWait{250};

namespace gate {
extern std::atomic<bool> streamGate;
extern OwnLine<int64_t> switches;
void noteSwitchWithoutStream();
}  // namespace gate

// The driver side: entered() is false for a second switch while one is in progress, and for a
// switch while the gate is closed. A closed gate is noted for the application (see
// host/driver_events.h); a switch that found it open counts when it returns. Inline: it is the
// first and last thing of every period.
//
// One word does both: the sequence is odd while a switch is in, and only the switch that made
// it odd writes it. Entry is one compare-exchange from even to odd; exit one release store.
class SwitchEntry {
public:
    SwitchEntry() {
        uint32_t seq = switchSequence.load(std::memory_order_relaxed);
        if ((seq & 1u) || !switchSequence.compare_exchange_strong(seq, seq + 1)) return;
        entered_ = seq + 1;
        owner_ = true;
        working_ = gate::streamGate.load();
        if (!working_) gate::noteSwitchWithoutStream();
    }
    ~SwitchEntry() {
        if (!owner_) return;
        if (working_)
            gate::switches.store(gate::switches.load(std::memory_order_relaxed) + 1,
                                 std::memory_order_relaxed);
        switchSequence.store(entered_ + 1, std::memory_order_release);
    }
    SwitchEntry(const SwitchEntry&) = delete;
    SwitchEntry& operator=(const SwitchEntry&) = delete;
    bool entered() const { return working_; }

private:
    uint32_t entered_ = 0;  // the odd sequence it set
    bool owner_ = false;    // made the sequence odd: the one switch in
    bool working_ = false;  // and found the gate open
};

// Opening starts a new count of switches.
void openStreamGate();
void closeStreamGate();

// Buffer switches that found the gate open and returned, since the gate was last opened.
inline int64_t switchCount() { return gate::switches.load(std::memory_order_relaxed); }

// Waits for the switch in progress, if any, to return. False: it did not return within the
// bound (a few periods of the current stream, at least kMinSwitchWait).
bool waitForSwitch();

// Waits the few stores between a switch closing a port's slot and its idle = 1. False: the
// switch stayed stuck in between.
bool waitUntilIdle(const std::atomic<bool>& idle);

// The switch's last word on a port that ran out: what the application put into the slot
// meanwhile, or, when nothing is there, the slot closed in the same atomic step. A slot that is
// closed already gives nothing.
template <class T>
T* takeOrClose(std::atomic<T*>& slot, T* closed) {
    T* seen = slot.load(std::memory_order_acquire);
    for (;;) {
        if (seen == closed) return nullptr;
        if (!seen) {
            if (slot.compare_exchange_weak(seen, closed)) return nullptr;
        } else if (slot.compare_exchange_weak(seen, nullptr)) {
            return seen;
        }
    }
}

}  // namespace tg
