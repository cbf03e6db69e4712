// The live-block list: circular, doubly linked around a static head, guarded by one lock.
#include "card/tracked_alloc.h"

#include <mutex>

#include "platform/os.h"
#include "platform/profile.h"

#if TONEGATE_PROFILE == 64

namespace tg {
namespace {

struct alignas(16) BlockHeader {
    BlockHeader* next;
    BlockHeader* previous;
    const char* file;
    int32_t line;
};
static_assert(sizeof(BlockHeader) % 16 == 0, "the caller's area stays 16-byte aligned");

BlockHeader head = {&head, &head, nullptr, 0};
std::mutex listLock;

}  // namespace

void* TrackedAlloc(const char* file, int32_t line, uint32_t size) {
    if (size == 0 || size > UINT32_MAX - sizeof(BlockHeader)) return nullptr;
    auto* block = static_cast<BlockHeader*>(os::globalAlloc(os::GPTR, sizeof(BlockHeader) + size));
    if (!block) return nullptr;
    block->file = file;
    block->line = line;
    {
        std::lock_guard<std::mutex> lock(listLock);
        block->next = &head;
        block->previous = head.previous;
        head.previous->next = block;
        head.previous = block;
    }
    return block + 1;
}

void TrackedFree(void* area) {
    if (!area) return;
    BlockHeader* block = static_cast<BlockHeader*>(area) - 1;
    {
        std::lock_guard<std::mutex> lock(listLock);
        block->previous->next = block->next;
        block->next->previous = block->previous;
    }
    os::globalFree(block);
}

size_t liveTrackedBlocks() {
    std::lock_guard<std::mutex> lock(listLock);
    size_t n = 0;
    for (const BlockHeader* b = head.next; b != &head; b = b->next) ++n;
    return n;
}

}  // namespace tg

#endif  // TONEGATE_PROFILE == 64
