#include "simdevice/device_tracker.h"

#include <mutex>
#include <set>

#include "simdevice/sim_device.h"

namespace tg::simdevice {
namespace {
std::mutex lock;
std::set<SimDevice*> live;
SimDevice* last = nullptr;
int created = 0;
std::shared_ptr<DeviceLog> lastDeviceLog;
}  // namespace

void trackCreated(SimDevice* device) {
    std::lock_guard<std::mutex> g(lock);
    live.insert(device);
    ++created;
    last = device;
    lastDeviceLog = device->log();
}

void trackDestroyed(SimDevice* device) {
    std::lock_guard<std::mutex> g(lock);
    live.erase(device);
    if (last == device) last = nullptr;
}

DeviceRef lastCreated() {
    std::lock_guard<std::mutex> g(lock);
    if (!last || !last->tryAddRef()) return nullptr;
    return DeviceRef(last, [](SimDevice* d) { d->Release(); });
}

std::shared_ptr<DeviceLog> lastLog() {
    std::lock_guard<std::mutex> g(lock);
    return lastDeviceLog;
}

int liveDevices() {
    std::lock_guard<std::mutex> g(lock);
    return static_cast<int>(live.size());
}

int createdDevices() {
    std::lock_guard<std::mutex> g(lock);
    return created;
}

}  // namespace tg::simdevice
