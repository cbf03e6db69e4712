// Call counters and fault injection of the simulated machine.
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/sim/machine.h"

namespace tg::sim {
namespace {
constexpr int kCalls = static_cast<int>(Call::kCount);
std::atomic<int> counts[kCalls];
std::mutex faultLock;
struct Fault {
    int skip = 0;
    int times = 0;
};
Fault faults[kCalls];
std::function<void()> actions[kCalls];
std::atomic<bool> anyFault{false};
}  // namespace

void resetFaults() {
    std::lock_guard<std::mutex> lock(faultLock);
    for (int i = 0; i < kCalls; ++i) {
        counts[i] = 0;
        faults[i] = Fault{};
        actions[i] = nullptr;
    }
    anyFault = false;
}

int callCount(Call call) { return counts[static_cast<int>(call)]; }

void failCalls(Call call, int skip, int times) {
    std::lock_guard<std::mutex> lock(faultLock);
    faults[static_cast<int>(call)] = Fault{skip, times};
    anyFault = true;
}

void onNextCall(Call call, std::function<void()> action) {
    std::lock_guard<std::mutex> lock(faultLock);
    actions[static_cast<int>(call)] = std::move(action);
    anyFault = true;
}

bool takeFault(Call call) {
    const int i = static_cast<int>(call);
    counts[i].fetch_add(1);
    if (!anyFault.load()) return false;
    std::unique_lock<std::mutex> lock(faultLock);
    if (std::function<void()> action = std::exchange(actions[i], nullptr)) {
        lock.unlock();
        action();
        lock.lock();
    }
    Fault& f = faults[i];
    if (f.times == 0) return false;
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    --f.times;
    return true;
}

}  // namespace tg::sim
