// The simulated process heap and GlobalAlloc: malloc that keeps the set of live blocks, so a
// test can count them, a block released twice or never allocated stops the test at once, and a
// block that a library keeps for the life of the process stays reachable after the library is
// unloaded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/sim/machine.h"

namespace tg::sim {
namespace {
std::mutex lock;
std::unordered_set<void*>* live = new std::unordered_set<void*>;  // never destroyed
std::unordered_set<void*>* kept = new std::unordered_set<void*>;  // live before the last reset

void* allocate(size_t size, bool zero) {
    void* block = std::malloc(size ? size : 1);
    if (!block) return nullptr;
    if (zero) std::memset(block, 0, size);
    std::lock_guard<std::mutex> g(lock);
    live->insert(block);
    return block;
}

void release(void* block, const char* what) {
    if (!block) return;
    {
        std::lock_guard<std::mutex> g(lock);
        if (live->erase(block) == 0 && kept->erase(block) == 0) {
            std::fprintf(stderr, "simulated machine: %s of a block that is not live: %p\n", what,
                         block);
            std::abort();
        }
    }
    std::free(block);
}
}  // namespace

long liveHeapBlocks() {
    std::lock_guard<std::mutex> g(lock);
    return static_cast<long>(live->size());
}

// Blocks still live are no longer counted, but not freed: a library may hold them for good,
// and releasing one later is no fault.
void resetHeap() {
    std::lock_guard<std::mutex> g(lock);
    kept->insert(live->begin(), live->end());
    live->clear();
}

}  // namespace tg::sim

namespace tg::os {

void* heapAlloc(size_t size) {
    if (sim::takeFault(sim::Call::HeapAlloc)) return nullptr;
    return sim::allocate(size, false);
}

void heapFree(void* block) {
    sim::takeFault(sim::Call::HeapFree);
    sim::release(block, "HeapFree");
}

void* globalAlloc(uint32_t flags, size_t size) {
    if (sim::takeFault(sim::Call::GlobalAlloc)) return nullptr;
    return sim::allocate(size, flags & GPTR);
}

void globalFree(void* block) {
    sim::takeFault(sim::Call::GlobalFree);
    sim::release(block, "GlobalFree");
}

}  // namespace tg::os
