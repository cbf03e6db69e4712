#include "simdevice/methods.h"

namespace tg::simdevice {
namespace {
constexpr int kMethods = static_cast<int>(Method::kCount);
const char* const kNames[kMethods] = {
    "init",
    "getDriverName",
    "getDriverVersion",
    "getErrorMessage",
    "start",
    "stop",
    "getChannels",
    "getLatencies",
    "getBufferSize",
    "canSampleRate",
    "getSampleRate",
    "setSampleRate",
    "getClockSources",
    "setClockSource",
    "getSamplePosition",
    "getChannelInfo",
    "createBuffers",
    "disposeBuffers",
    "controlPanel",
    "future",
    "outputReady",
    "bufferSwitch",
    "bufferSwitchTimeInfo",
    "asioMessage",
    "sampleRateDidChange",
};
}  // namespace

const char* methodName(Method method) {
    return kNames[static_cast<int>(method)];
}

bool methodByName(const std::string& name, Method* method) {
    for (int i = 0; i < kMethods; ++i) {
        if (name == kNames[i]) {
            *method = static_cast<Method>(i);
            return true;
        }
    }
    return false;
}

bool isUnlisted(Method method) {
    return method == Method::getSamplePosition || method == Method::outputReady ||
           method >= Method::bufferSwitch;
}

}  // namespace tg::simdevice
