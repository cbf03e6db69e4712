// The run of a stream, shared by play, record, playrec and loopback: starts capture and then
// playback (so that a recording never begins after the playback), and then polls: waits, reads
// how far the driver has got and what it said, lets the player and the capture do their
// work, draws the progress line, and tells how the stream ended.
//
// - Driver events are reported as they come. "Latencies changed" re-reads the latencies. A
//   reset request (or a buffer-size change, which asks for one) ends the stream, or, where the
//   caller gives a restart, restarts it and goes on.
// - A driver that stops switching buffers ends the stream with an error: by the switch count
//   when no switch came for stallSeconds(), without a count when the stream is well overdue.
// - Once playback has handed the driver its last frames, the stream runs on until the driver
//   has played them: at least one more buffer switch and the output latency it reports.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "capture_stream.h"
#include "driver_progress.h"
#include "playback.h"

namespace cli {

struct StreamParts {
    Player* player = nullptr;           // playback, or none
    CaptureStream* capture = nullptr;   // capture, or none
    double totalSeconds = 0;            // for the progress line
    bool showProgress = true;
    // The peaks for the progress line; none: no peaks.
    std::function<std::vector<double>()> peaks;
    // Restarts the stream after the driver's reset request (Finish, Initialize, Prepare, the
    // player and capture re-armed); none: a reset request ends the stream. False after
    // reporting a failure.
    std::function<bool()> restart;
};

enum class StreamEnd { Done, Failed, Interrupted, Reset };

struct StreamResult {
    StreamEnd end = StreamEnd::Done;
    double seconds = 0;  // how far the stream got
    // The switch counts read right before StartCapture and right after StartPlayback.
    int64_t startedBefore = 0, startedAfter = 0;
};

StreamResult runStream(Context& ctx, DriverProgress& progress, StreamParts& parts);

}  // namespace cli
