#include "stream/play_copy.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "platform/os.h"

namespace tg {
namespace {

std::atomic<PlayCopy*> retired{nullptr};

// Copies retired but not yet freed when the library is unloaded go with it.
struct FreeAtUnload {
    ~FreeAtUnload() { freeRetiredCopies(); }
} freeAtUnload;

}  // namespace

PlayCopy* makeCopy(const void* data, int32_t length) {
    if (length < 0) return nullptr;
    auto* copy = static_cast<PlayCopy*>(
        os::heapAlloc(offsetof(PlayCopy, bytes) + static_cast<size_t>(length)));
    if (!copy) return nullptr;
    copy->next = nullptr;
    copy->length = length;
    if (length > 0) std::memcpy(copy->bytes, data, static_cast<size_t>(length));
    return copy;
}

void freeCopy(PlayCopy* copy) { os::heapFree(copy); }

void retireCopy(PlayCopy* copy) {
    if (!copy) return;
    copy->next = retired.load(std::memory_order_relaxed);
    while (!retired.compare_exchange_weak(copy->next, copy, std::memory_order_release,
                                          std::memory_order_relaxed)) {
    }
}

void freeRetiredCopies() {
    if (!retired.load(std::memory_order_relaxed)) return;
    PlayCopy* copy = retired.exchange(nullptr, std::memory_order_acquire);
    while (copy) {
        PlayCopy* next = copy->next;
        freeCopy(copy);
        copy = next;
    }
}

}  // namespace tg
