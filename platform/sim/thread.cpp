// The library's own threads on the simulated machine: std::thread, counted while they live.
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sim/machine.h"

namespace tg::sim {
namespace {
std::atomic<int> live{0};
}  // namespace

int liveLibraryThreads() { return live.load(); }

}  // namespace tg::sim

namespace tg::os {

Handle startThread(void (*body)(void*), void* context) {
    ++sim::live;
    return new std::thread([body, context] { body(context); });
}

void joinThread(Handle thread) {
    auto* t = static_cast<std::thread*>(thread);
    t->join();
    delete t;
    --sim::live;
}

void sleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void yieldThread() { std::this_thread::yield(); }

}  // namespace tg::os
