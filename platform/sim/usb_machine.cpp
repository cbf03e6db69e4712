// The simulated USB machine: its state, reset, the request log and GetLastError.
#include "platform/sim/usb_machine.h"

#include "platform/os.h"
#include "platform/sim/machine.h"
#include "platform/sim/usb_machine_state.h"

namespace tg::sim {
namespace usbstate {
namespace {
thread_local uint32_t lastError = 0;
}
State& state() {
    static State s;
    return s;
}
void setLastError(uint32_t code) { lastError = code; }
uint32_t getLastError() { return lastError; }
}  // namespace usbstate

using usbstate::state;

void resetUsb() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    s.machine = UsbMachine{};
    s.requests.clear();
    s.configReads = 0;
    s.stringRequests.clear();
    s.awaitingFullConfig.clear();
    for (auto* set : s.sets) delete set;
    s.sets.clear();
    for (auto* hub : s.hubHandles) delete hub;
    s.hubHandles.clear();
    s.lastOpen = HubOpen{};
    s.lastCbSize = 0;
    s.lastFlags = 0;
    usbstate::setLastError(0);
}

void setUsbMachine(UsbMachine machine) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    s.machine = std::move(machine);
}

bool loadUsbMachineText(const std::string& json, const std::string& baseDir, std::string* error) {
    UsbMachine machine;
    if (!parseUsbMachine(json, baseDir, &machine, error)) return false;
    setUsbMachine(std::move(machine));
    return true;
}

std::vector<HubRequest> hubRequests() {
    std::lock_guard<std::mutex> lock(state().lock);
    return state().requests;
}

void clearHubRequests() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    s.requests.clear();
    s.configReads = 0;
    s.stringRequests.clear();
}

int configReads() {
    std::lock_guard<std::mutex> lock(state().lock);
    return state().configReads;
}

std::vector<std::pair<int, int>> stringRequests() {
    std::lock_guard<std::mutex> lock(state().lock);
    return state().stringRequests;
}

HubOpen lastHubOpen() {
    std::lock_guard<std::mutex> lock(state().lock);
    return state().lastOpen;
}

int openUsbHandles() {
    std::lock_guard<std::mutex> lock(state().lock);
    return static_cast<int>(state().sets.size() + state().hubHandles.size());
}

uint32_t lastDetailCbSize() {
    std::lock_guard<std::mutex> lock(state().lock);
    return state().lastCbSize;
}

uint32_t lastClassDevsFlags() {
    std::lock_guard<std::mutex> lock(state().lock);
    return state().lastFlags;
}

}  // namespace tg::sim

namespace tg::os {
uint32_t getLastError() { return sim::usbstate::getLastError(); }
}  // namespace tg::os
