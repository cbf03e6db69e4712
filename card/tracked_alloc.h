// TrackedAlloc: the allocation routine of the hub walk and the descriptor requests. Every
// live block sits on one library-wide list together with the source place that asked for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tg {

// The caller's area of a new zero-filled block, or null (size 0, size too large, no memory).
void* TrackedAlloc(const char* file, int32_t line, uint32_t size);
// Releases a block of TrackedAlloc; null is ignored.
void TrackedFree(void* area);

// The number of blocks on the list: for tests and tools that check that a walk leaves none.
size_t liveTrackedBlocks();

}  // namespace tg

#define TG_TRACKED_ALLOC(size) ::tg::TrackedAlloc(__FILE__, __LINE__, (size))
