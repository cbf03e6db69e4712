// The device as a class of the simulated machine, for native tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/asio_abi.h"
#include "simdevice/device_tracker.h"
#include "simdevice/sim_device.h"

namespace tg::simdevice {

using Values = std::vector<std::pair<std::string, std::string>>;

// Registers a device as a driver installs itself: HKLM\SOFTWARE\ASIO\<name> with CLSID (a
// fresh one), Description (the name, unless `values` has one) and the configuration `values`;
// HKCR\CLSID\{...}\InprocServer32 naming simdevice.dll, ThreadingModel Apartment; and a class
// factory for the CLSID. Each creation reads its configuration then, from the ASIO key whose
// CLSID value names the class (so a test may change values between registration and load).
// Call after sim::reset(), which forgets classes. Returns the CLSID.
Guid registerNative(const std::string& name, const Values& values = {});

}  // namespace tg::simdevice
