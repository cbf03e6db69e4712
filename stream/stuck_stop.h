// A stop whose wait for the switch in progress ran out (see switch_gate.h). Its ports stay as
// they are, still the switch's, and answer active; the stop completes once the switch it
// waited for has returned, at the next call that looks. Setting the flag of the direction again
// gives the stop up: from then on its ports are the running switches' again.
#pragma once

#include <atomic>
#include <cstdint>

#include "stream/switch_gate.h"

namespace tg {

class StuckStop {
public:
    // After the wait ran out: false while the switch is still held (the stop is then pending).
    bool hold() {
        const uint32_t held = switchSequence.load();
        if (!(held & 1u)) return true;  // it returned just now
        at_.store(held);
        return false;
    }
    // True when no stop is pending any more: the caller empties the ports when `due` is set.
    // Wait: give the held switch the bound of a wait to return.
    bool settle(bool wait, bool* due) {
        *due = false;
        const uint32_t held = at_.load();
        if (!held) return true;
        if (switchSequence.load() == held && !(wait && waitForSwitch())) return false;
        at_.store(0);
        *due = true;
        return true;
    }
    void giveUp() { at_.store(0); }

private:
    std::atomic<uint32_t> at_{0};  // the sequence of the held switch; 0: none (it is odd)
};

}  // namespace tg
