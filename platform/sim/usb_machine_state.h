// The simulated USB machine's state, shared by its SetupAPI and hub I/O control halves.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/usb_machine.h"

namespace tg::sim::usbstate {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorInsufficientBuffer = 122;
constexpr uint32_t kErrorNoMoreItems = 259;
constexpr uint32_t kErrorInvalidUserBuffer = 1784;
constexpr uint32_t kErrorInvalidFunction = 1;

// What a device-information set holds: the interface paths of its class, in order.
struct DeviceSet {
    bool deviceClass = false;  // the USB device class (else the hub class or an empty one)
    std::vector<std::string> paths;
    Guid guid{};
};
struct HubHandle {
    size_t hub = 0;
};

struct State {
    std::mutex lock;
    UsbMachine machine;
    std::vector<HubRequest> requests;
    int configReads = 0;
    std::vector<std::pair<int, int>> stringRequests;
    std::set<std::pair<size_t, uint32_t>> awaitingFullConfig;  // (hub, port) after a probe
    std::set<DeviceSet*> sets;
    std::set<HubHandle*> hubHandles;
    HubOpen lastOpen;
    uint32_t lastCbSize = 0;
    uint32_t lastFlags = 0;
};

State& state();  // callers hold state().lock while they use it
void setLastError(uint32_t code);

}  // namespace tg::sim::usbstate
