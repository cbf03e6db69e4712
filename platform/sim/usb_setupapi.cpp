// The simulated SetupAPI: device-interface sets of the USB device and USB hub classes, their
// enumeration and their detail blocks, checked as Windows checks them.
#include <cstring>

#include "platform/os.h"
#include "platform/sim/machine.h"
#include "platform/sim/usb_machine_state.h"

namespace tg::os {
namespace {

using namespace sim::usbstate;

// {A5DCBF10-6530-11D2-901F-00C04FB951ED} and {F18A0E88-C30C-11D0-8815-00A0C906BED8}
constexpr Guid kUsbDeviceClass = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr Guid kUsbHubClass = {
    0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};
constexpr uint32_t kDevicePathOffset = 4;
constexpr uint32_t kSpintActive = 1;

DeviceSet* findSet(State& s, Handle handle) {
    auto* set = static_cast<DeviceSet*>(handle);
    return s.sets.count(set) ? set : nullptr;
}

bool fail(uint32_t code) {
    setLastError(code);
    return false;
}

}  // namespace

Handle setupDiGetClassDevs(const Guid* classGuid, const char*, void*, uint32_t flags) {
    if (sim::takeFault(sim::Call::SetupDiGetClassDevs)) {
        setLastError(kErrorGenFailure);
        return invalidHandle();
    }
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    s.lastFlags = flags;
    auto* set = new DeviceSet;
    if (classGuid) set->guid = *classGuid;
    if (classGuid && *classGuid == kUsbDeviceClass) {
        set->deviceClass = true;
        set->paths = s.machine.deviceInterfaces;
    } else if (classGuid && *classGuid == kUsbHubClass) {
        for (const auto& hub : s.machine.hubs) set->paths.push_back(hub.path);
    }
    s.sets.insert(set);
    return set;
}

bool setupDiEnumDeviceInterfaces(Handle handle, void*, const Guid* classGuid, uint32_t memberIndex,
                                 SpDeviceInterfaceData* data) {
    if (sim::takeFault(sim::Call::SetupDiEnumDeviceInterfaces)) return fail(kErrorGenFailure);
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    DeviceSet* set = findSet(s, handle);
    if (!set) return fail(kErrorInvalidHandle);
    if (!data || data->cbSize != sizeof(SpDeviceInterfaceData)) return fail(kErrorInvalidUserBuffer);
    if (!classGuid || !(*classGuid == set->guid) || memberIndex >= set->paths.size())
        return fail(kErrorNoMoreItems);
    data->interfaceClassGuid = set->guid;
    data->flags = kSpintActive;
    data->reserved = memberIndex + 1;
    return true;
}

bool setupDiGetDeviceInterfaceDetail(Handle handle, SpDeviceInterfaceData* data, void* detail,
                                     uint32_t detailSize, uint32_t* requiredSize, void*) {
    if (sim::takeFault(sim::Call::SetupDiGetDeviceInterfaceDetail)) return fail(kErrorGenFailure);
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    DeviceSet* set = findSet(s, handle);
    if (!set) return fail(kErrorInvalidHandle);
    if (!data || data->reserved == 0 || data->reserved > set->paths.size())
        return fail(kErrorInvalidParameter);
    const size_t index = data->reserved - 1;
    const std::string& path = set->paths[index];
    const uint32_t required = kDevicePathOffset + static_cast<uint32_t>(path.size()) + 1;
    if (requiredSize) *requiredSize = required;
    if (!detail) return fail(detailSize ? kErrorInvalidUserBuffer : kErrorInsufficientBuffer);
    uint32_t cbSize = 0;
    std::memcpy(&cbSize, detail, sizeof cbSize);
    s.lastCbSize = cbSize;
    // The caller's profile decides the size field: 8 for 64-bit code, 5 for 32-bit code.
    if (cbSize != 8 && cbSize != 5) return fail(kErrorInvalidUserBuffer);
    if (detailSize < required) return fail(kErrorInsufficientBuffer);
    if (set->deviceClass && static_cast<int>(index) == s.machine.detailFaultAt)
        return fail(kErrorGenFailure);
    std::memcpy(static_cast<char*>(detail) + kDevicePathOffset, path.c_str(), path.size() + 1);
    return true;
}

bool setupDiDestroyDeviceInfoList(Handle handle) {
    sim::takeFault(sim::Call::SetupDiDestroyDeviceInfoList);
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    DeviceSet* set = findSet(s, handle);
    if (!set) return fail(kErrorInvalidHandle);
    s.sets.erase(set);
    delete set;
    return true;
}

}  // namespace tg::os
