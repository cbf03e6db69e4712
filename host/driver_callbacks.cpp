#include "host/driver_callbacks.h"

namespace tg {

int32_t asioMessage(int32_t selector, int32_t value, void*, double*) {
    switch (selector) {
        case kAsioSelectorSupported:
            switch (value) {
                case kAsioEngineVersion:
                case kAsioResetRequest:
                case kAsioResyncRequest:
                case kAsioLatenciesChanged:
                case kAsioSupportsTimeInfo:
                case kAsioSupportsTimeCode:
                case kAsioSupportsInputMonitor:
                    return 1;
                default:
                    return 0;
            }
        case kAsioEngineVersion:
            return 2;
        case kAsioResetRequest:
        case kAsioResyncRequest:
        case kAsioLatenciesChanged:
        case kAsioSupportsTimeInfo:
            return 1;
        default:  // kAsioBufferSizeChange, kAsioSupportsTimeCode, kAsioMMCCommand, ...
            return 0;
    }
}

// The rate in HostState is the one Initialize or SetSampleRate read; a notification changes
// nothing.
void sampleRateDidChange(ASIOSampleRate) {}

}  // namespace tg
