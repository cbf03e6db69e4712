// The batch calls of the 32-bit build: several ports handed over in one call, then the
// direction is started. Each call first appends an account of its arguments to the call log.
//
// Entries are tested and applied in array order; the first refused entry ends the call, leaving
// the entries before it handed over, those from it on untouched and the running flag as it was.
#pragma once

#if TONEGATE_PROFILE == 32

#include <cstdint>

#include "tonegate.h"

namespace tg {

// 0; -998 for null entries or a null buffer; -994 when a copy cannot be allocated; the port
// number itself for a port out of range.
int32_t playBuff(const BuffEntry* entries, int32_t count);

// 0, -999 (a driver thread stuck inside a switch), or -998: null entries, a port out of range,
// a null buffer, a negative len, or no input sample width yet. Clears only the first byte of
// each buffer (none when len is 0).
int32_t captureBuff(const BuffEntry* entries, int32_t count);

}  // namespace tg

#endif
