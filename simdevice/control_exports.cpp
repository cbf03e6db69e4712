// The test-control exports (test_control.h) over the device tracker.
#include "simdevice/test_control.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "simdevice/device_tracker.h"
#include "simdevice/loopback.h"
#include "simdevice/sim_device.h"

using namespace tg::simdevice;

namespace {

// Lines of `lines` into `buffer` as simdevice_calls describes; the full length.
int32_t copyLines(const std::vector<std::string>& lines, char* buffer, int32_t size) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    if (buffer && size > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int32_t>(text.size());
}

// The last log after a fresh memory check of its device, if that is alive.
std::shared_ptr<DeviceLog> checkedLog() {
    if (DeviceRef device = lastCreated()) device->checkMemory();
    return lastLog();
}

}  // namespace

extern "C" {

int32_t TG_SIMDEVICE_CALL simdevice_step(int32_t periods) {
    DeviceRef device = lastCreated();
    return device ? device->step(periods) : -1;
}

int32_t TG_SIMDEVICE_CALL simdevice_periods(void) {
    auto log = lastLog();
    return log ? log->periods() : -1;
}

int32_t TG_SIMDEVICE_CALL simdevice_output(int32_t period, int32_t channel, void* buffer,
                                           int32_t size) {
    auto log = lastLog();
    std::vector<uint8_t> bytes;
    if (!log || !log->output(period, channel, &bytes)) return -1;
    if (buffer && size > 0)
        std::memcpy(buffer, bytes.data(), std::min(bytes.size(), static_cast<size_t>(size)));
    return static_cast<int32_t>(bytes.size());
}

int32_t TG_SIMDEVICE_CALL simdevice_callCount(const char* method) {
    auto log = lastLog();
    Method m;
    if (!log || !method || !methodByName(method, &m)) return -1;
    return log->count(m);
}

int32_t TG_SIMDEVICE_CALL simdevice_calls(char* buffer, int32_t size) {
    auto log = lastLog();
    return log ? copyLines(log->calls(), buffer, size) : -1;
}

int32_t TG_SIMDEVICE_CALL simdevice_messages(char* buffer, int32_t size) {
    auto log = lastLog();
    return log ? copyLines(log->sent(), buffer, size) : -1;
}

int32_t TG_SIMDEVICE_CALL simdevice_unblock(void) {
    DeviceRef device = lastCreated();
    return device ? (device->unblock() ? 1 : 0) : -1;
}

int32_t TG_SIMDEVICE_CALL simdevice_blocked(void) {
    DeviceRef device = lastCreated();
    return device ? (device->blocked() ? 1 : 0) : -1;
}

int32_t TG_SIMDEVICE_CALL simdevice_guardDamage(void) {
    auto log = checkedLog();
    return log ? log->guardDamage() : -1;
}

int32_t TG_SIMDEVICE_CALL simdevice_disposedWrites(void) {
    auto log = checkedLog();
    return log ? log->disposedWrites() : -1;
}

int32_t TG_SIMDEVICE_CALL simdevice_timings(int64_t* switchNs, int64_t* floorNs, int32_t count) {
    auto log = lastLog();
    if (!log) return -1;
    std::vector<int64_t> switches, floors;
    const size_t timed = log->timings(&switches, &floors);
    const size_t n = std::min(timed, static_cast<size_t>(count > 0 ? count : 0));
    if (switchNs) std::copy_n(switches.begin(), n, switchNs);
    if (floorNs) std::copy_n(floors.begin(), n, floorNs);
    return static_cast<int32_t>(timed);
}

int32_t TG_SIMDEVICE_CALL simdevice_contendedTimings(int64_t* floorNs, int32_t count) {
    auto log = lastLog();
    if (!log) return -1;
    std::vector<int64_t> switches, floors, contended;
    const size_t timed = log->timings(&switches, &floors, &contended);
    const size_t n = std::min(timed, static_cast<size_t>(count > 0 ? count : 0));
    if (floorNs) std::copy_n(contended.begin(), n, floorNs);
    return static_cast<int32_t>(timed);
}

int32_t TG_SIMDEVICE_CALL simdevice_contend(void) {
    DeviceRef device = lastCreated();
    if (!device) return -1;
    return static_cast<int32_t>(std::min<int64_t>(device->contend(), INT32_MAX));
}

int32_t TG_SIMDEVICE_CALL simdevice_liveDevices(void) {
    return liveDevices();
}

int32_t TG_SIMDEVICE_CALL simdevice_createdDevices(void) {
    return createdDevices();
}

uint8_t TG_SIMDEVICE_CALL simdevice_patternByte(int32_t channel, int64_t offset) {
    return patternByte(channel, offset);
}

}  // extern "C"
