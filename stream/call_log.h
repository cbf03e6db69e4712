// The call log of the batch calls: "./dll.log" in the current directory, appended to by every
// call and closed again before the call goes on.
#pragma once

#if TONEGATE_PROFILE == 32

#include <cstdint>

#include "tonegate.h"

namespace tg {

// Appends the header "Call <name>: len=<count>" and five lines per entry (none for a count
// of 0 or less). A log that cannot be opened is skipped without a word.
void writeCallLog(const char* name, const BuffEntry* entries, int32_t count);

}  // namespace tg

#endif
