// Blocks of played copies kept for the next copies of a fitting size: a hand-over of the same
// size as the copies that ended needs no allocation and touches no new page.
//
// Bounded by the ports that played since Prepare: at most kPoolBlocksPerPort blocks and
// kPoolBytesPerPort of room for each of them, however often the application replaces its
// copies; and a block that no hand-over took within kPoolAge is freed by the reclaimer. The
// application side never waits for the pool: when the reclaimer holds it for the moment, a
// hand-over allocates as if it were empty, and the pending copy it replaced is freed instead
// of pooled.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/profile.h"
#include "stream/play_copy.h"

namespace tg {

constexpr int kPoolBlocksPerPort = 2;
constexpr int64_t kPoolBytesPerPort = 16 * 1024 * 1024;
constexpr int kPoolSlots = kPoolBlocksPerPort * kPortsPerDirection;
constexpr std::chrono::milliseconds kPoolAge{1000};

// A block that has room for `length` bytes and no more than a quarter (and 256 bytes) beyond;
// null when there is none, or when the pool is busy.
PlayCopy* takePooledCopy(int32_t length);
// The reclaimer's side: keeps the copy (true), or false when the pool is full.
bool poolCopy(PlayCopy* copy, int64_t now);
// The application side's: keeps the copy (true), or false when the pool is full or busy.
bool offerPooledCopy(PlayCopy* copy, int64_t now);
// A block pooled before `before`, or null.
PlayCopy* takeStaleCopy(int64_t before);
// Any block, for emptying the pool; null when it is empty.
PlayCopy* takeAnyPooledCopy();
bool poolEmpty();

// The pool's clock: nanoseconds of the steady clock.
int64_t poolNow();

}  // namespace tg
