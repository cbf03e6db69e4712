// Gapless playback of a long signal through the library's playback ports.
//
// Each port holds one chunk playing and at most one queued behind it; the library plays the
// queued copy on without a gap when the current one runs out, but a newer hand-over replaces a
// copy that is still queued. So the next chunk goes over once the queued one has surely begun
// to play: by the switch count, as soon as the switches since the start cover every chunk
// before it (one switch of doubt for a switch that was under way at the start); without a
// count, when the stream clock says it has reached its middle (half a chunk of tolerance
// either way for the clock against the driver).
//
// When the ports run dry all the same (the tool was held up, or the chunks are too short for
// the driver's pace), playback starts again right away with the next chunks: every port at
// the same switch, so the channels stay aligned. Each such restart is a gap, counted and
// placed at the file position where it happened.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "driver/sample_format.h"
#include "stream/driver_progress.h"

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

class Player {
public:
    Player(Context& ctx, const PlaybackPlan& plan, const FrameSource& source, uint64_t totalFrames,
           DriverProgress& progress);

    // Hands the first chunks over, before the start; false after reporting.
    bool handOverFirst();
    // Playback was started (StartPlayback); countAfter: the switch count read right after.
    void started(int64_t countAfter);

    enum class State { Playing, Drained, Failed };
    // After each progress update: hands the next chunk over when it is due, restarts after a
    // gap; Drained once every frame went to the driver.
    State poll();

    // Frames of the source that the driver has had, as far as the progress tells.
    double framesPlayed() const;
    // Peak per channel of the chunk playing, full scale 1.0.
    const std::vector<double>& peaks() const;
    // The switch count at which the ports were found drained.
    int64_t drainedAt() const { return drainedAt_; }
    // Without a switch count: ports still busy well past the time the rest should have taken.
    bool overdue() const;

    // After the driver was reset and prepared again (at periodFrames a period): hands the
    // source over again from frame `from` (what the driver surely had before the reset), to
    // be started with the capture as at the beginning.
    bool resume(uint64_t from, int32_t periodFrames);
    // Frames the driver surely had, for resume().
    uint64_t framesSurelyPlayed() const;

    // Where playback ran dry and started again, in source frames.
    const std::vector<uint64_t>& gaps() const { return gaps_; }
    // Samples that clipped in the conversion to an output's integer type, and NaN samples that
    // became 0 in it, per channel.
    const std::vector<uint64_t>& clipped() const { return clipped_; }
    const std::vector<uint64_t>& nans() const { return nans_; }
    // Peak per channel of everything read so far, full scale 1.0.
    const std::vector<double>& sourcePeaks() const { return sourcePeaks_; }

private:
    struct Chunk {
        uint64_t start = 0;  // first frame
        size_t frames = 0;
        std::vector<double> peaks;                // per port
        std::vector<std::vector<uint8_t>> bytes;  // per port, in its sample format
    };

    bool read(Chunk& chunk);
    bool handOver(const Chunk& chunk);
    bool anyPortActive() const;
    bool allPortsActive() const;
    bool queuedHasBegun() const;
    bool restartWith(std::deque<Chunk> first);
    bool start();

    Context& ctx_;
    PlaybackPlan plan_;
    const FrameSource& source_;
    DriverProgress& progress_;
    uint64_t totalFrames_;
    std::vector<double> samples_;  // interleaved, one chunk
    std::deque<Chunk> chunks_;     // handed over: the one playing (or played), the queued one
    bool more_ = true;             // the source has frames left
    uint64_t nextFrame_ = 0;       // the first frame not yet read from the source
    // The last (re)start: the first frame it played, the switch count right after it, the time.
    uint64_t segmentStart_ = 0;
    int64_t countAfter_ = 0;
    double startSeconds_ = 0;
    int64_t drainedAt_ = 0;
    std::vector<uint64_t> gaps_;
    std::vector<uint64_t> clipped_, nans_;
    std::vector<double> sourcePeaks_;
};

// The default chunk: about half a second, a whole number of periods.
int32_t defaultChunkFrames(double rate, int32_t periodFrames);

}  // namespace cli
