// The simulated device's test-control exports, reached by loading simdevice.dll by name: the
// same module that COM loaded for the driver, so they act on the device that tonegate.dll uses.
#pragma once

#include <windows.h>

#include "simdevice/test_control.h"

struct SimDeviceControl {
    HMODULE module = LoadLibraryA("simdevice.dll");

    template <class F>
    F fn(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    decltype(&simdevice_step) step = fn<decltype(&simdevice_step)>("simdevice_step");
    decltype(&simdevice_periods) periods = fn<decltype(&simdevice_periods)>("simdevice_periods");
    decltype(&simdevice_output) output = fn<decltype(&simdevice_output)>("simdevice_output");
    decltype(&simdevice_callCount) callCount =
        fn<decltype(&simdevice_callCount)>("simdevice_callCount");
    decltype(&simdevice_calls) calls = fn<decltype(&simdevice_calls)>("simdevice_calls");
    decltype(&simdevice_messages) messages =
        fn<decltype(&simdevice_messages)>("simdevice_messages");
    decltype(&simdevice_unblock) unblock = fn<decltype(&simdevice_unblock)>("simdevice_unblock");
    decltype(&simdevice_blocked) blocked = fn<decltype(&simdevice_blocked)>("simdevice_blocked");
    decltype(&simdevice_guardDamage) guardDamage =
        fn<decltype(&simdevice_guardDamage)>("simdevice_guardDamage");
    decltype(&simdevice_disposedWrites) disposedWrites =
        fn<decltype(&simdevice_disposedWrites)>("simdevice_disposedWrites");
    decltype(&simdevice_timings) timings = fn<decltype(&simdevice_timings)>("simdevice_timings");
    decltype(&simdevice_contendedTimings) contendedTimings =
        fn<decltype(&simdevice_contendedTimings)>("simdevice_contendedTimings");
    decltype(&simdevice_contend) contend = fn<decltype(&simdevice_contend)>("simdevice_contend");
    decltype(&simdevice_liveDevices) liveDevices =
        fn<decltype(&simdevice_liveDevices)>("simdevice_liveDevices");
    decltype(&simdevice_patternByte) patternByte =
        fn<decltype(&simdevice_patternByte)>("simdevice_patternByte");

    ~SimDeviceControl() {
        if (module) FreeLibrary(module);
    }
};
