#include <chrono>
#include <thread>

#include "stream/stream_clock.h"

namespace cli {
namespace {

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void WallClock::start(double, int32_t) { startNs_ = nowNs(); }

double WallClock::elapsed() { return double(nowNs() - startNs_) * 1e-9; }

void WallClock::wait() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

}  // namespace cli
