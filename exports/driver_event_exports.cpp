// Exports of what the driver said and how far the stream has got.
#include "tonegate.h"

#include "host/driver_events.h"
#include "host/lifecycle.h"
#include "stream/switch_gate.h"

static_assert(int32_t{TONEGATE_EVENT_RESET_REQUEST} == tg::kEventResetRequest &&
              int32_t{TONEGATE_EVENT_RESYNC_REQUEST} == tg::kEventResyncRequest &&
              int32_t{TONEGATE_EVENT_LATENCIES_CHANGED} == tg::kEventLatenciesChanged &&
              int32_t{TONEGATE_EVENT_BUFFER_SIZE_CHANGE} == tg::kEventBufferSizeChange &&
              int32_t{TONEGATE_EVENT_SAMPLE_RATE_CHANGED} == tg::kEventSampleRateChanged &&
              int32_t{TONEGATE_EVENT_OVERLOAD} == tg::kEventOverload &&
              int32_t{TONEGATE_EVENT_SWITCH_WITHOUT_STREAM} == tg::kEventSwitchWithoutStream);

extern "C" {

int32_t TONEGATE_CALL GetDriverEvents(void) { return tg::takeDriverEvents(); }
double TONEGATE_CALL GetDriverReportedSampleRate(void) { return tg::reportedSampleRate(); }
int64_t TONEGATE_CALL GetSwitchCount(void) { return tg::switchCount(); }
int32_t TONEGATE_CALL RefreshLatencies(void) { return tg::refreshLatencies(); }

}  // extern "C"
