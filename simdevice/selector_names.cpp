#include "simdevice/selector_names.h"

#include <cstdlib>

#include "host/asio_abi.h"

namespace tg::simdevice {
namespace {

struct Named {
    int32_t selector;
    const char* name;
};

const Named kSelectors[] = {
    {kAsioSelectorSupported, "selectorSupported"},
    {kAsioEngineVersion, "engineVersion"},
    {kAsioResetRequest, "resetRequest"},
    {kAsioBufferSizeChange, "bufferSizeChange"},
    {kAsioResyncRequest, "resyncRequest"},
    {kAsioLatenciesChanged, "latenciesChanged"},
    {kAsioSupportsTimeInfo, "supportsTimeInfo"},
    {kAsioSupportsTimeCode, "supportsTimeCode"},
    {kAsioMMCCommand, "mmcCommand"},
    {kAsioSupportsInputMonitor, "supportsInputMonitor"},
    {kAsioSupportsInputGain, "supportsInputGain"},
    {kAsioSupportsInputMeter, "supportsInputMeter"},
    {kAsioSupportsOutputGain, "supportsOutputGain"},
    {kAsioSupportsOutputMeter, "supportsOutputMeter"},
    {kAsioOverload, "overload"},
};

}  // namespace

bool selectorByName(const std::string& name, int32_t* selector) {
    for (const Named& s : kSelectors) {
        if (name == s.name) {
            *selector = s.selector;
            return true;
        }
    }
    if (name.empty()) return false;
    char* end = nullptr;
    const long long v = std::strtoll(name.c_str(), &end, 10);
    if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *selector = static_cast<int32_t>(v);
    return true;
}

std::string selectorName(int32_t selector) {
    for (const Named& s : kSelectors)
        if (s.selector == selector) return s.name;
    return std::to_string(selector);
}

}  // namespace tg::simdevice
