#include "stream/copy_reclaimer.h"

#include <atomic>

#include "platform/os.h"
#include "stream/copy_pool.h"
#include "stream/play_copy.h"

namespace tg {
namespace {

std::atomic<bool> passBusy{false};
std::atomic<bool> stopping{false};
std::atomic<bool> ended{false};  // the thread's body returned
std::atomic<os::Handle> thread{nullptr};

void run(void*) {
    while (!stopping.load(std::memory_order_acquire)) {
        reclaimRetiredCopies();
        os::sleepMilliseconds(kReclaimMilliseconds);
    }
    ended.store(true, std::memory_order_release);
}

// Unloading the library: a thread still running is stopped first. Where the process ends, the
// system has ended that thread already, maybe inside a heap call: then nothing is freed, the
// memory goes with the process.
struct StopAtUnload {
    ~StopAtUnload() {
        const os::Handle running = thread.exchange(nullptr);
        if (running) {
            stopping.store(true);
            os::joinThread(running);
            if (!ended.load()) return;
        }
        freeRetiredCopies();
    }
} stopAtUnload;

}  // namespace

ReclaimPass::ReclaimPass() {
    while (passBusy.exchange(true, std::memory_order_acquire)) os::yieldThread();
}
ReclaimPass::~ReclaimPass() { passBusy.store(false, std::memory_order_release); }

void reclaimRetiredCopies() {
    if (!copiesRetired() && poolEmpty()) return;
    ReclaimPass pass;
    const int64_t now = poolNow();
    for (PlayCopy* copy = takeRetiredCopies(); copy;) {
        PlayCopy* next = copy->next;
        if (!poolCopy(copy, now)) freeCopy(copy);
        copy = next;
    }
    // One stale block a pass, so that the heap's lock is never held long at a time.
    const int64_t age = std::chrono::duration_cast<std::chrono::nanoseconds>(kPoolAge).count();
    if (PlayCopy* stale = takeStaleCopy(now - age)) freeCopy(stale);
}

void startReclaimer() {
    if (thread.load()) return;
    stopping.store(false);
    ended.store(false);
    thread.store(os::startThread(&run, nullptr));
}

void stopReclaimer() {
    const os::Handle running = thread.exchange(nullptr);
    if (!running) return;
    stopping.store(true);
    os::joinThread(running);
}

bool reclaimerRunning() { return thread.load(std::memory_order_relaxed) != nullptr; }

}  // namespace tg
