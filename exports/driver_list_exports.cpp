// Exports of the driver list.
#include "tonegate.h"

#include "host/driver_list.h"

extern "C" {

int32_t TONEGATE_CALL getAsioDriverCount(void) { return tg::driverCount(); }
int32_t TONEGATE_CALL getAsioDriverName(int32_t index, char* name) {
    return tg::driverName(index, name);
}
TonegateBool TONEGATE_CALL loadAsioDriver(const char* name) { return tg::loadDriver(name); }
void TONEGATE_CALL releaseAsioDriver(void) { tg::releaseDriver(); }

}  // extern "C"
