// The run of a stream, shared by play, record, playrec and loopback: starts capture and then
// playback (so that a recording never begins after the playback), and then polls: waits, reads
// how far the driver has got and what it said, lets the player and the capture do their
// work, draws the progress line, and tells how the stream ended.
//
// - Driver events are reported as they come. "Latencies changed" re-reads the latencies. A
//   reset request (or a buffer-size change, which asks for one) ends the stream, or, where the
//   caller allows a restart, restarts it and goes on: the capture hands on what it holds, the
//   driver is released, loaded and prepared anew, playback goes on from the last frame the
//   driver surely had and capture from the frames recorded; what the driver played or took
//   around the reset is lost or repeated, and the tool says where. Latency notifications are
//   reported when the figures change.
// - A driver that stops switching buffers ends the stream with an error: by the switch count
//   when no switch came for stallSeconds(), without a count when the stream is well overdue.
// - Once playback has handed the driver its last frames, the stream runs on until the driver
//   has played them: at least one more buffer switch and the output latency it reports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stream/capture_stream.h"
#include "stream/driver_progress.h"
#include "stream/playback.h"

namespace cli {

struct StreamParts {
    Player* player = nullptr;           // playback, or none
    CaptureStream* capture = nullptr;   // capture, or none
    int64_t captureFrames = 0;          // the length of the capture
    double totalSeconds = 0;            // for the progress line
    bool showProgress = true;
    // The peaks for the progress line; none: no peaks.
    std::function<std::vector<double>()> peaks;
    // For a restart after the driver's reset request (--restart-on-reset): takes the session
    // through Finish and releaseAsioDriver, loads, initialises and prepares the driver again
    // and checks that the channels are as before; false after reporting. None: a reset request
    // ends the stream.
    std::function<bool()> restartSession;
    // And a capture of the frames left, into the same sink, once the session runs again; it
    // takes the place of `capture` and is kept here.
    std::function<std::unique_ptr<CaptureStream>(int64_t framesLeft)> recapture;
    std::unique_ptr<CaptureStream> restartedCapture;
};

enum class StreamEnd { Done, Failed, Interrupted, Reset };

// What the driver said during the stream, as reported: "latencies_changed",
// "sample_rate_changed", "resync_request", "overload", "switch_without_stream",
// "reset_request", "buffer_size_change", and "restart" for a restart after a reset.
struct StreamEvent {
    double seconds;
    std::string kind;
    std::string text;
};

struct StreamResult {
    StreamEnd end = StreamEnd::Done;
    double seconds = 0;  // how far the stream got
    // The switch counts read right before StartCapture and right after StartPlayback.
    int64_t startedBefore = 0, startedAfter = 0;
    std::vector<StreamEvent> events;
    // Of those, the ones that damage a take (a rate change only to a rate other than the
    // stream's: the take's file holds the stream's rate).
    int overloads = 0, resyncs = 0, restarts = 0, rateChanges = 0;
};

StreamResult runStream(Context& ctx, DriverProgress& progress, StreamParts& parts);

}  // namespace cli
