// What a device was asked and what the host gave it, for tests: calls per method, the ordered
// list of non-periodic calls with their arguments, the bytes the host left in each output half,
// period by period, what the device sent the host on its schedule, and what its memory checks
// found (channel_buffers.h). Shared between the device and the test-control side, so it stays
// readable after the device is released. Safe to read while the driver thread writes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "simdevice/methods.h"

namespace tg::simdevice {

struct OutputHalf {
    int32_t channel;
    std::vector<uint8_t> bytes;
};

class DeviceLog {
public:
    // Counts one call; unless the method is periodic, also appends "name" or "name(detail)"
    // to the call list. A periodic one (the switch, outputReady, getSamplePosition) is only
    // counted, without the lock: it is called inside the host's timed switch, and the host's
    // own thread takes the lock to read the log meanwhile.
    void record(Method method, const std::string& detail = {});
    int count(Method method) const;
    std::vector<std::string> calls() const;

    // One period: the output halves of the buffer list, in list order, after the host's
    // switch returned. Periods are numbered from 0 over the device's life. Bytes are kept
    // for the first kRecordLimit bytes in all; later periods are only counted.
    static constexpr size_t kRecordLimit = 64u << 20;
    void addPeriod(std::vector<OutputHalf> outputs);
    int periods() const;
    // The bytes output `channel` held after the switch of `period`; false when that period
    // is not recorded or the channel was not in the buffer list.
    bool output(int period, int32_t channel, std::vector<uint8_t>* bytes) const;

    // The messages and notifications that the device sent on its schedule (Messages,
    // RateAfter), in order: "resetRequest(0)=1@10" (selector name, value, the host's answer,
    // period), "sampleRateDidChange(44100)@5".
    void recordSent(std::string what);
    std::vector<std::string> sent() const;

    // Timing: the host's switch, the fresh floor and the contended floor of each period, in
    // nanoseconds, in order (the contended ones only if asked for).
    void addTiming(int64_t switchNs, int64_t floorNs, int64_t contendedNs);
    size_t timings(std::vector<int64_t>* switchNs, std::vector<int64_t>* floorNs,
                   std::vector<int64_t>* contendedNs = nullptr) const;

    // Halves found with changed guards, and disposed halves found written, over the life.
    void addDamage(int guardDamage, int disposedWrites);
    int guardDamage() const;
    int disposedWrites() const;

    void markDestroyed();
    bool destroyed() const;

private:
    mutable std::mutex lock_;
    std::atomic<int> counts_[static_cast<int>(Method::kCount)] = {};
    std::vector<std::string> calls_;
    std::vector<std::vector<OutputHalf>> periods_;
    int periodCount_ = 0;
    size_t recordedBytes_ = 0;
    std::vector<std::string> sent_;
    std::vector<int64_t> switchNs_, floorNs_, contendedNs_;
    int guardDamage_ = 0;
    int disposedWrites_ = 0;
    bool destroyed_ = false;
};

}  // namespace tg::simdevice
