// What one buffer switch reads on entry and works with to its end: the running words it
// compares a clear against, and the period's frames and number.
#pragma once

#include <cstdint>

namespace tg {

struct SwitchPeriod {
    uint32_t playWord;
    uint32_t captureWord;
    int32_t frames;  // per period
    int64_t index;   // of this switch since the stream opened
};

}  // namespace tg
