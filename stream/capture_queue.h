// Gapless capture: a buffer queued behind a capturing port's current one, the progress of a
// port through its buffers, and the frames it lost because nothing was queued in time.
#pragma once

#include <cstdint>

namespace tg {

constexpr int32_t kCaptureReplaced = 1;

// An idle port: as setCaptureBuffer (0), continuing the chain if the port ran out of queued
// buffers. A capturing port: zeroes the buffer and queues it (0), replacing a queued buffer
// that capture has not reached (kCaptureReplaced). -998 for the arguments setCaptureBuffer
// refuses; -999 when a switch stays stuck (nothing queued).
int32_t queueCaptureBuffer(void* buffer, int32_t length, int32_t port);

// Buffers completed since the port was armed afresh (-998 for a bad port); frames captured
// into the current buffer through framesInCurrent (may be null; 0 when the port is idle).
int32_t captureProgress(int32_t port, int32_t* framesInCurrent);

// Frames the port lost since Prepare because no buffer was queued in time; -998 for a bad port.
int64_t captureOverrun(int32_t port);

}  // namespace tg
