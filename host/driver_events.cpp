#include "host/driver_events.h"

#include <atomic>
#include <cstring>

namespace tg {
namespace {

std::atomic<int32_t> events{0};
// The rate's bits, so that one lock-free atomic carries it in both builds.
std::atomic<uint64_t> rateBits{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free);

}  // namespace

void noteDriverEvent(int32_t bits) { events.fetch_or(bits); }
int32_t takeDriverEvents() { return events.exchange(0); }

void noteReportedSampleRate(double rate) {
    uint64_t bits;
    std::memcpy(&bits, &rate, sizeof bits);
    rateBits.store(bits);
    noteDriverEvent(kEventSampleRateChanged);
}

double reportedSampleRate() {
    const uint64_t bits = rateBits.load();
    double rate;
    std::memcpy(&rate, &bits, sizeof rate);
    return rate;
}

}  // namespace tg
