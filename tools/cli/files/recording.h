// A recording of chosen inputs into a WAV file, for record and playrec: the file format that
// holds every input without loss, the file (written beside the target, see recording_file.h),
// the capture that feeds it, and what becomes of the file however the stream ends:
// - it ran to its end: the file takes the target's place;
// - interrupted (Ctrl+C) or ended by the driver's reset request: what was recorded takes the
//   target's place, with a valid header, and the tool says so; without a frame the target stays
//   as it was;
// - failed: the target stays as it was; frames recorded before the failure stay in the
//   temporary file, which the tool names; without any frame it is removed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/channels.h"
#include "files/recording_file.h"
#include "stream/capture_sinks.h"
#include "stream/capture_stream.h"
#include "stream/stream_loop.h"

namespace cli {

// The WAV format that holds every input format without loss: float when one of them is,
// otherwise integers in the container of the most significant bits among them.
WavFormat fileFormatFor(const std::vector<SampleFormat>& formats, uint32_t rate);

class Recording {
public:
    Recording(Context& ctx, const std::vector<Channel>& inputs, const std::vector<int>& ports, double rate);

    // Creates the file; false after reporting.
    bool create(const std::string& target);
    // The capture of `frames` frames into the file.
    std::unique_ptr<CaptureStream> capture(int64_t frames, DriverProgress& progress);

    const std::vector<SampleFormat>& formats() const { return formats_; }
    const WavFormat& fileFormat() const { return fileFormat_; }
    std::vector<double> peaks() const { return sink_ ? sink_->peaks() : std::vector<double>{}; }
    // Frames that capture lost, standing as silence in the file.
    int64_t lostFrames() const { return sink_ ? sink_->silenced() : 0; }

    // Settles the file after the stream; returns the exit status.
    int end(const StreamResult& result, CaptureStream& capture);

private:
    std::string framesText(int64_t frames) const;

    Context& ctx_;
    std::vector<int> ports_;
    std::vector<SampleFormat> formats_;
    double rate_;
    WavFormat fileFormat_;
    std::string target_;
    RecordingFile file_;
    std::unique_ptr<WavSink> sink_;
};

}  // namespace cli
