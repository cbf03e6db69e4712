// Exports of the batch calls (32-bit build only).
#include "tonegate.h"

#if TONEGATE_PROFILE == 32

#include "stream/batch_calls.h"

extern "C" {

int32_t TONEGATE_CALL PlayBuff(const BuffEntry* entries, int32_t count) {
    return tg::playBuff(entries, count);
}
int32_t TONEGATE_CALL CaptureBuff(const BuffEntry* entries, int32_t count) {
    return tg::captureBuff(entries, count);
}

}  // extern "C"

#endif
