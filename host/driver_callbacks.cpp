#include "host/driver_callbacks.h"

#include "host/driver_events.h"

namespace tg {

namespace {
// The event a message stands for, 0 for none.
int32_t eventOf(int32_t selector) {
    switch (selector) {
        case kAsioResetRequest: return kEventResetRequest;
        case kAsioResyncRequest: return kEventResyncRequest;
        case kAsioLatenciesChanged: return kEventLatenciesChanged;
        case kAsioBufferSizeChange: return kEventBufferSizeChange;
        case kAsioOverload: return kEventOverload;
        default: return 0;
    }
}
}  // namespace

int32_t asioMessage(int32_t selector, int32_t value, void*, double*) {
    if (const int32_t event = eventOf(selector)) noteDriverEvent(event);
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

// The rate in HostState stays the one Initialize or SetSampleRate read; the reported one is
// kept beside it for the application to see.
void sampleRateDidChange(ASIOSampleRate rate) { noteReportedSampleRate(rate); }

}  // namespace tg
