// The devices alive in this process, for the test-control side of both shells.
#pragma once

#include <memory>

#include "simdevice/device_log.h"

namespace tg::simdevice {

class SimDevice;

// A counted reference to a device: releases it when the last copy goes.
using DeviceRef = std::shared_ptr<SimDevice>;

void trackCreated(SimDevice* device);
void trackDestroyed(SimDevice* device);

DeviceRef lastCreated();               // null when the last created device is gone
std::shared_ptr<DeviceLog> lastLog();  // the last created device's log, alive or not
int liveDevices();
int createdDevices();  // since the DLL was loaded

}  // namespace tg::simdevice
