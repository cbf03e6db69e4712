/*
 * Keeps played blocks in a fixed, unordered table so that a later copy can reuse one. Blocks enter
 * through keep and leave through removeSlot, both run with `busy` held, and ownership moves with
 * the pointer: a block that is refused stays the caller's to free. Taking by size and offering
 * give up when the table is held; the other calls spin, yielding, until they get it.
 */
#include "stream/copy_pool.h"

#include <atomic>

#include "platform/os.h"
#include "stream/ports.h"

namespace tg {
namespace {

struct Slot {
    PlayCopy* copy;
    // Repeated from the block so that a search reads the table alone and touches no block's
    // memory.
    int32_t capacity;
    int64_t pooledAt;
};

// Guarded by `busy`: the application side only tries it, the reclaimer waits for it.
std::atomic<bool> busy{false};
// Changes only while the pool is held; atomic because the empty checks read it without holding, as
// a hint.
std::atomic<int> used{0};
Slot slots[kPoolSlots];
int64_t bytes = 0;

bool tryHold() { return !busy.exchange(true, std::memory_order_acquire); }
void hold() {
    while (!tryHold()) os::yieldThread();
}
void letGo() { busy.store(false, std::memory_order_release); }

// Needs the pool held and i below `used`. The last slot fills the gap, so slot order says nothing
// about age.
PlayCopy* removeSlot(int i) {
    PlayCopy* copy = slots[i].copy;
    bytes -= slots[i].capacity;
    const int last = used.load(std::memory_order_relaxed) - 1;
    slots[i] = slots[last];
    used.store(last, std::memory_order_relaxed);
    return copy;
}

bool fits(int32_t capacity, int32_t length) {
    // For 4096 bytes the slack is 1024, so capacities 4096 to 5120 fit; for 400 it is 256, so up
    // to 656.
    const int64_t slack = length / 4 > 256 ? length / 4 : 256;
    return capacity >= length && capacity - int64_t{length} <= slack;
}

// The pool is held.
bool keep(PlayCopy* copy, int64_t now) {
    // With no port used both limits are 0 and every block is refused; three ports allow 6 blocks.
    const int ports = __builtin_popcountll(playbackPortsUsed.load(std::memory_order_relaxed));
    const int n = used.load(std::memory_order_relaxed);
    if (n >= kPoolBlocksPerPort * ports || bytes + copy->capacity > kPoolBytesPerPort * ports)
        return false;
    slots[n] = Slot{copy, copy->capacity, now};
    bytes += copy->capacity;
    used.store(n + 1, std::memory_order_relaxed);
    return true;
}

}  // namespace

PlayCopy* takePooledCopy(int32_t length) {
    if (length < 0 || used.load(std::memory_order_relaxed) == 0 || !tryHold()) return nullptr;
    int best = -1;
    const int n = used.load(std::memory_order_relaxed);
    // Smallest fitting block wins, and an exact capacity ends the search early.
    for (int i = 0; i < n && (best < 0 || slots[best].capacity != length); ++i)
        if (fits(slots[i].capacity, length) &&
            (best < 0 || slots[i].capacity < slots[best].capacity))
            best = i;
    PlayCopy* copy = best < 0 ? nullptr : removeSlot(best);
    letGo();
    return copy;
}

bool poolCopy(PlayCopy* copy, int64_t now) {
    hold();
    const bool kept = keep(copy, now);
    letGo();
    return kept;
}

bool offerPooledCopy(PlayCopy* copy, int64_t now) {
    if (!tryHold()) return false;
    const bool kept = keep(copy, now);
    letGo();
    return kept;
}

PlayCopy* takeStaleCopy(int64_t before) {
    if (poolEmpty()) return nullptr;
    hold();
    PlayCopy* copy = nullptr;
    const int n = used.load(std::memory_order_relaxed);
    for (int i = 0; i < n && !copy; ++i)
        if (slots[i].pooledAt < before) copy = removeSlot(i);
    letGo();
    return copy;
}

PlayCopy* takeAnyPooledCopy() {
    if (poolEmpty()) return nullptr;
    hold();
    PlayCopy* copy = used.load(std::memory_order_relaxed) ? removeSlot(0) : nullptr;
    letGo();
    return copy;
}

bool poolEmpty() { return used.load(std::memory_order_relaxed) == 0; }

int64_t poolNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace tg
