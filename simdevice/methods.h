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
    asioMessage,
    sampleRateDidChange,
    kCount
};

const char* methodName(Method method);
bool methodByName(const std::string& name, Method* method);  // exact names as above

// Counted, but left out of the ordered call list: the methods that run once per period and
// the calls into the host.
bool isUnlisted(Method method);

}  // namespace tg::simdevice
