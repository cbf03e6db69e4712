#include "simdevice/device_log.h"

namespace tg::simdevice {

void DeviceLog::record(Method method, const std::string& detail) {
    std::atomic<int>& count = counts_[static_cast<int>(method)];
    if (isUnlisted(method)) {
        count.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::lock_guard<std::mutex> g(lock_);  // the count and the list move together
    count.fetch_add(1, std::memory_order_relaxed);
    calls_.push_back(detail.empty() ? methodName(method)
                                    : std::string(methodName(method)) + "(" + detail + ")");
}

int DeviceLog::count(Method method) const {
    return counts_[static_cast<int>(method)].load(std::memory_order_relaxed);
}

std::vector<std::string> DeviceLog::calls() const {
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
}

void DeviceLog::addPeriod(std::vector<OutputHalf> outputs) {
    size_t bytes = 0;
    for (const auto& o : outputs) bytes += o.bytes.size();
    std::lock_guard<std::mutex> g(lock_);
    ++periodCount_;
    if (recordedBytes_ + bytes > kRecordLimit || periods_.size() + 1 < size_t(periodCount_)) return;
    recordedBytes_ += bytes;
    periods_.push_back(std::move(outputs));
}

int DeviceLog::periods() const {
    std::lock_guard<std::mutex> g(lock_);
    return periodCount_;
}

bool DeviceLog::output(int period, int32_t channel, std::vector<uint8_t>* bytes) const {
    std::lock_guard<std::mutex> g(lock_);
    if (period < 0 || size_t(period) >= periods_.size()) return false;
    for (const auto& o : periods_[period]) {
        if (o.channel == channel) {
            *bytes = o.bytes;
            return true;
        }
    }
    return false;
}

void DeviceLog::recordSent(std::string what) {
    std::lock_guard<std::mutex> g(lock_);
    sent_.push_back(std::move(what));
}

std::vector<std::string> DeviceLog::sent() const {
    std::lock_guard<std::mutex> g(lock_);
    return sent_;
}

void DeviceLog::addTiming(int64_t switchNs, int64_t floorNs, int64_t contendedNs) {
    std::lock_guard<std::mutex> g(lock_);
    switchNs_.push_back(switchNs);
    floorNs_.push_back(floorNs);
    contendedNs_.push_back(contendedNs);
}

size_t DeviceLog::timings(std::vector<int64_t>* switchNs, std::vector<int64_t>* floorNs,
                          std::vector<int64_t>* contendedNs) const {
    std::lock_guard<std::mutex> g(lock_);
    *switchNs = switchNs_;
    *floorNs = floorNs_;
    if (contendedNs) *contendedNs = contendedNs_;
    return switchNs_.size();
}

void DeviceLog::addDamage(int guardDamage, int disposedWrites) {
    std::lock_guard<std::mutex> g(lock_);
    guardDamage_ += guardDamage;
    disposedWrites_ += disposedWrites;
}

int DeviceLog::guardDamage() const {
    std::lock_guard<std::mutex> g(lock_);
    return guardDamage_;
}

int DeviceLog::disposedWrites() const {
    std::lock_guard<std::mutex> g(lock_);
    return disposedWrites_;
}

void DeviceLog::markDestroyed() {
    std::lock_guard<std::mutex> g(lock_);
    destroyed_ = true;
}

bool DeviceLog::destroyed() const {
    std::lock_guard<std::mutex> g(lock_);
    return destroyed_;
}

}  // namespace tg::simdevice
