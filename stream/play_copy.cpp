#include "stream/play_copy.h"

#include <atomic>
#include <cstring>

#include "platform/os.h"
#include "stream/copy_pool.h"
#include "stream/copy_reclaimer.h"
#include "stream/own_line.h"

namespace tg {
namespace {

OwnLine<PlayCopy*> retired{nullptr};  // pushed by the switch at every copy it retires

// Frees the copies retired so far and every pooled block; true when there was one. It waits
// for no pass of the reclaimer: what a pass has taken, the pass pools or frees.
bool freeKeptCopies() {
    bool freed = false;
    for (PlayCopy* copy = takeRetiredCopies(); copy; freed = true) {
        PlayCopy* next = copy->next;
        freeCopy(copy);
        copy = next;
    }
    while (PlayCopy* pooled = takeAnyPooledCopy()) {
        freeCopy(pooled);
        freed = true;
    }
    return freed;
}

// Copies this large get fresh pages from the heap (Windows' and wine's heaps give blocks of
// about 512 KiB and more pages of their own), so one made in a played copy's block costs a
// fraction of a fresh one.
constexpr int32_t kFreshPagesBytes = 512 * 1024;

// The copies the switch retired since the reclaimer last looked, into the pool, on the
// hand-over's thread: a hand-over just after copies ended finds their blocks. Frees nothing
// and waits for nothing: what the pool does not take goes back for the reclaimer.
void poolRetiredCopies() {
    const int64_t now = poolNow();
    PlayCopy* left = nullptr;
    for (PlayCopy* copy = takeRetiredCopies(); copy;) {
        PlayCopy* next = copy->next;
        if (!offerPooledCopy(copy, now)) {
            copy->next = left;
            left = copy;
        }
        copy = next;
    }
    while (left) {
        PlayCopy* next = left->next;
        retireCopy(left);
        left = next;
    }
}

PlayCopy* allocate(int32_t length) {
    // A length of 100 allocates 116 bytes, 16 of them header.
    auto* copy = static_cast<PlayCopy*>(
        os::heapAlloc(offsetof(PlayCopy, bytes) + static_cast<size_t>(length)));
    if (copy) copy->capacity = length;
    return copy;
}

// Leaves `capacity` alone: a pooled block may be larger than its new content.
void fill(PlayCopy* copy, const void* data, int32_t length) {
    copy->next = nullptr;
    copy->length = length;
    if (length > 0) std::memcpy(copy->bytes, data, static_cast<size_t>(length));
}

}  // namespace

PlayCopy* makeCopy(const void* data, int32_t length) {
    if (length < 0) return nullptr;
    PlayCopy* copy = takePooledCopy(length);
    if (!copy && length >= kFreshPagesBytes && copiesRetired()) {
        poolRetiredCopies();
        copy = takePooledCopy(length);
    }
    if (!copy) copy = allocate(length);
    // What the pool keeps, and what the switch retired and the reclaimer has not taken yet,
    // must never cost a hand-over its memory.
    if (!copy && freeKeptCopies()) copy = allocate(length);
    if (!copy) return nullptr;
    fill(copy, data, length);
    return copy;
}

void freeCopy(PlayCopy* copy) {
    if (copy) os::heapFree(copy);
}

void recycleCopy(PlayCopy* copy) {
    if (copy && !offerPooledCopy(copy, poolNow())) freeCopy(copy);
}

void retireCopy(PlayCopy* copy) {
    if (!copy) return;
    copy->next = retired.load(std::memory_order_relaxed);
    // A failed exchange reloads the head into `copy->next`, so the body stays empty. Release pairs
    // with the acquire in takeRetiredCopies.
    while (!retired.compare_exchange_weak(copy->next, copy, std::memory_order_release,
                                          std::memory_order_relaxed)) {
    }
}

void retireCopies(const RetiredChain& chain) {
    if (!chain.first) return;
    chain.last->next = retired.load(std::memory_order_relaxed);
    while (!retired.compare_exchange_weak(chain.last->next, chain.first,
                                          std::memory_order_release, std::memory_order_relaxed)) {
    }
}

bool copiesRetired() { return retired.load(std::memory_order_relaxed) != nullptr; }

PlayCopy* takeRetiredCopies() {
    if (!retired.load(std::memory_order_relaxed)) return nullptr;
    return retired.exchange(nullptr, std::memory_order_acquire);
}

void freeRetiredCopies() {
    ReclaimPass pass;  // a pass of the reclaimer in progress ends first
    freeKeptCopies();
}

}  // namespace tg
