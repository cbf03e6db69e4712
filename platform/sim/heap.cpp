// The simulated process heap and GlobalAlloc: malloc with a live-block count.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/sim/machine.h"

namespace tg::sim {
namespace {
std::atomic<long> liveBlocks{0};
}
long liveHeapBlocks() { return liveBlocks.load(); }
void resetHeap() { liveBlocks = 0; }
}  // namespace tg::sim

namespace tg::os {

void* heapAlloc(size_t size) {
    if (sim::takeFault(sim::Call::HeapAlloc)) return nullptr;
    void* block = std::malloc(size ? size : 1);
    if (block) sim::liveBlocks.fetch_add(1);
    return block;
}

void heapFree(void* block) {
    sim::takeFault(sim::Call::HeapFree);
    if (!block) return;
    sim::liveBlocks.fetch_sub(1);
    std::free(block);
}

void* globalAlloc(uint32_t flags, size_t size) {
    if (sim::takeFault(sim::Call::GlobalAlloc)) return nullptr;
    void* block = std::malloc(size ? size : 1);
    if (!block) return nullptr;
    if (flags & GPTR) std::memset(block, 0, size);
    sim::liveBlocks.fetch_add(1);
    return block;
}

void globalFree(void* block) {
    sim::takeFault(sim::Call::GlobalFree);
    if (!block) return;
    sim::liveBlocks.fetch_sub(1);
    std::free(block);
}

}  // namespace tg::os
