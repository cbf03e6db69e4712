// The simulated SetupAPI and USB hubs. Until a machine file is loaded, both device-interface
// classes are present and empty, as under wine.
#include "platform/sim/machine.h"

namespace tg::sim {
void resetUsb() {}
}  // namespace tg::sim

namespace tg::os {
namespace {
constexpr uint32_t kErrorNoMoreItems = 259;
constexpr uint32_t kErrorInvalidHandle = 6;
thread_local uint32_t lastError = 0;
int emptySet;
}  // namespace

Handle setupDiGetClassDevs(const Guid*, const char*, void*, uint32_t) {
    if (sim::takeFault(sim::Call::SetupDiGetClassDevs)) return invalidHandle();
    return &emptySet;
}
bool setupDiEnumDeviceInterfaces(Handle, void*, const Guid*, uint32_t, SpDeviceInterfaceData*) {
    sim::takeFault(sim::Call::SetupDiEnumDeviceInterfaces);
    lastError = kErrorNoMoreItems;
    return false;
}
bool setupDiGetDeviceInterfaceDetail(Handle, SpDeviceInterfaceData*, void*, uint32_t, uint32_t*,
                                     void*) {
    sim::takeFault(sim::Call::SetupDiGetDeviceInterfaceDetail);
    lastError = kErrorNoMoreItems;
    return false;
}
bool setupDiDestroyDeviceInfoList(Handle) {
    sim::takeFault(sim::Call::SetupDiDestroyDeviceInfoList);
    return true;
}
Handle createFile(const char*, uint32_t, uint32_t, uint32_t, uint32_t) {
    sim::takeFault(sim::Call::CreateFile);
    lastError = 2;
    return invalidHandle();
}
bool deviceIoControl(Handle, uint32_t, void*, uint32_t, void*, uint32_t, uint32_t*) {
    sim::takeFault(sim::Call::DeviceIoControl);
    lastError = kErrorInvalidHandle;
    return false;
}
bool closeHandle(Handle) {
    sim::takeFault(sim::Call::CloseHandle);
    return true;
}
uint32_t getLastError() { return lastError; }
}  // namespace tg::os
