// Gapless playback of a long signal through the library's playback ports.
//
// Each port holds one chunk playing and at most one queued behind it; the library plays the
// queued copy on without a gap when the current one runs out, but a newer hand-over replaces a
// copy that is still queued. The library does not tell when the queued copy has started, so
// the next chunk is handed over when the stream clock says the queued chunk has reached its
// middle: half a chunk of tolerance either way for the clock against the driver. A port that
// runs dry all the same (the driver ran ahead) is refilled at once and reported as a gap.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "context.h"
#include "sample_format.h"

namespace cli {

struct PlaybackPlan {
    std::vector<int> ports;             // the output channel of each source channel
    std::vector<SampleFormat> formats;  // the sample format of each of those channels
    double rate = 0;
    int32_t periodFrames = 0;
    int32_t chunkFrames = 0;
};

// Reads up to `frames` interleaved frames (one sample per port) into out; returns the frames
// read, 0 at the end.
using FrameSource = std::function<size_t(size_t frames, std::vector<double>& out)>;

// Plays totalFrames frames of source and waits until every port is idle. Returns 0, or 1
// after reporting why playback failed.
int playChunked(Context& ctx, const PlaybackPlan& plan, const FrameSource& source,
                uint64_t totalFrames);

// The default chunk: about half a second, a whole number of periods.
int32_t defaultChunkFrames(double rate, int32_t periodFrames);

}  // namespace cli
