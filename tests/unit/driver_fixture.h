// The core against a simulated device created as a COM object and made the host layer's
// current driver directly, without the driver list (whose state lives once per process).
// Every test starts with HostState zero, every port idle and no current driver.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/asio_host.h"
#include "empty_ports.h"
#include "host/host_state.h"
#include "platform/sim/machine.h"
#include "simdevice/device_tracker.h"
#include "simdevice/native_class.h"
#include "stream/ports.h"

namespace tg::test {

class DriverFixture : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        os::coInitialize();
        hostState = HostState{};
        emptyAllPorts();
    }

    void TearDown() override {
        if (driver_) {
            driver_->stop();
            driver_->disposeBuffers();
            setCurrentDriver(nullptr);
            driver_->Release();
            driver_ = nullptr;
        }
        emptyAllPorts();
        EXPECT_EQ(simdevice::liveDevices(), 0);
        EXPECT_EQ(sim::liveHeapBlocks(), 0);
    }

    // Registers and creates a device with these configuration values and makes it current.
    IASIO* useDevice(const simdevice::Values& values = {}, const std::string& name = "Sim") {
        const Guid clsid = simdevice::registerNative(name, values);
        void* object = nullptr;
        EXPECT_EQ(os::coCreateInstance(clsid, clsid, &object), 0);
        driver_ = static_cast<IASIO*>(object);
        setCurrentDriver(driver_);
        return driver_;
    }

    static simdevice::DeviceRef device() { return simdevice::lastCreated(); }
    static std::shared_ptr<simdevice::DeviceLog> log() { return simdevice::lastLog(); }

    IASIO* driver_ = nullptr;
};

}  // namespace tg::test
