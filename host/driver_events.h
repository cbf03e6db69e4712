// What the driver told the library since the application last asked: requests and
// notifications from asioMessage and sampleRateDidChange, and buffer switches that came while no
// stream was prepared. Noted with one atomic OR on whatever thread the driver uses; no lock, no
// allocation. The bits are the TONEGATE_EVENT_* values of tonegate.h.
#pragma once

#include <cstdint>

namespace tg {

enum : int32_t {
    kEventResetRequest = 0x01,
    kEventResyncRequest = 0x02,
    kEventLatenciesChanged = 0x04,
    kEventBufferSizeChange = 0x08,
    kEventSampleRateChanged = 0x10,
    kEventOverload = 0x20,
    kEventSwitchWithoutStream = 0x40,
};

void noteDriverEvent(int32_t bits);
int32_t takeDriverEvents();  // the bits noted since the last call; clears them

void noteReportedSampleRate(double rate);
double reportedSampleRate();  // the last rate sampleRateDidChange reported, 0 before any

}  // namespace tg
