// The device's methods and the host callbacks it makes, as the device log counts them.
#pragma once

#include <string>

namespace tg::simdevice {

enum class Method {
    init,
    getDriverName,
    getDriverVersion,
    getErrorMessage,
    start,
    stop,
    getChannels,
    getLatencies,
    getBufferSize,
    canSampleRate,
    getSampleRate,
    setSampleRate,
    getClockSources,
    setClockSource,
    getSamplePosition,
    getChannelInfo,
    createBuffers,
    disposeBuffers,
    controlPanel,
    future,
    outputReady,
    // Calls the device makes into the host.
    bufferSwitch,
    bufferSwitchTimeInfo,
    kCount
};

const char* methodName(Method method);
bool methodByName(const std::string& name, Method* method);  // exact names as above

// Methods that run once per period: counted, but left out of the ordered call list.
bool isPeriodic(Method method);

}  // namespace tg::simdevice
