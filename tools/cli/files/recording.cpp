#include "files/recording.h"

#include <algorithm>
#include <cmath>

#include "files/figures.h"
#include "files/json_report.h"
#include "files/stream_report.h"
#include "stream/playback.h"

namespace cli {

WavFormat fileFormatFor(const std::vector<SampleFormat>& formats, uint32_t rate) {
    bool anyFloat = false;
    int intBits = 0, floatBits = 0;
    for (const SampleFormat& f : formats) {
        if (f.kind == SampleKind::Float)
            anyFloat = true, floatBits = std::max(floatBits, f.bits);
        else
            intBits = std::max(intBits, f.bits);
    }
    // Integers in a whole container (16, 24 or 32 bits): fewer significant bits than the
    // container (20 in 24) would need the valid-bits field, which common readers (sox) refuse.
    if (!anyFloat)
        return wavFormatFor(int(formats.size()), rate, SampleKind::Int, intBits <= 16 ? 16 : intBits <= 24 ? 24 : 32);
    const int bits = floatBits == 64 || intBits > 24 ? 64 : 32;
    return wavFormatFor(int(formats.size()), rate, SampleKind::Float, bits);
}

Recording::Recording(Context& ctx, const std::vector<Channel>& inputs, const std::vector<int>& ports,
                     double rate)
    : ctx_(ctx), ports_(ports), rate_(rate) {
    for (int port : ports) formats_.push_back(*inputs[size_t(port)].format);
    fileFormat_ = fileFormatFor(formats_, uint32_t(std::lround(rate)));
}

bool Recording::create(const std::string& target) {
    target_ = target;
    std::string error;
    if (!file_.create(target, fileFormat_, error)) {
        ctx_.err << "error: " << error << "\n";
        return false;
    }
    sink_ = std::make_unique<WavSink>(file_.writer(), formats_);
    return true;
}

std::unique_ptr<CaptureStream> Recording::capture(int64_t frames, DriverProgress& progress) {
    std::vector<CaptureInput> inputs;
    for (size_t i = 0; i < ports_.size(); ++i) inputs.push_back({ports_[i], formats_[i].bytes});
    return makeCaptureStream(ctx_, std::move(inputs), frames,
                             defaultChunkFrames(rate_, progress.periodFrames()), progress, *sink_);
}

std::string Recording::framesText(int64_t frames) const {
    return secondsText(double(frames) / rate_) + " s (" + std::to_string(frames) + " frames)";
}

int Recording::end(const StreamResult& result, CaptureStream& capture) {
    std::string error;
    if (result.end != StreamEnd::Done) capture.finishEarly();
    if (sink_->failed())
        ctx_.err << "error: cannot write " << file_.temporaryPath() << " (is the disk full?)\n";
    const int64_t frames = sink_->frames();
    Report lost = Report::array();
    for (const WavSink::Stretch& s : sink_->lost())
        lost.push_back({{"frame", s.frame}, {"seconds", double(s.frame) / rate_}, {"frames", s.frames}});
    ctx_.report["recording"] = {{"file", target_},
                                {"format", describe(fileFormat_)},
                                {"inputs", ports_},
                                {"frames", frames},
                                {"peaks_dbfs", dbfsValues(sink_->takePeaks())},
                                {"lost_frames", sink_->silenced()},
                                {"lost", lost},
                                {"write_failed", sink_->failed()}};
    if (sink_->silenced() > 0)
        ctx_.err << "warning: " << sink_->silenced()
                 << " frames were lost in all (the tool fell behind the driver); silence stands in "
                    "for them\n";
    if (result.end == StreamEnd::Failed || sink_->failed()) {
        if (frames == 0) {
            file_.discard();
        } else if (file_.setAside(error)) {
            ctx_.err << "the " << framesText(frames) << " recorded before the failure are in "
                     << file_.temporaryPath() << "; " << target_ << " was left as it was\n";
        } else {
            ctx_.err << "error: " << error << "\n";
        }
        return 1;
    }
    // Interrupted (or reset) before the first frame: an empty file would replace the target.
    if (frames == 0 && result.end != StreamEnd::Done) {
        file_.discard();
        const int status = exitStatus(ctx_, result, "the recording");
        ctx_.err << "nothing was recorded; " << target_ << " was left as it was\n";
        return status;
    }
    if (!file_.keep(error)) {
        ctx_.err << "error: " << error << "\n";
        return 1;
    }
    if (result.end == StreamEnd::Done) {
        ctx_.out << "recorded " << frames << " frames\n";
        return 0;
    }
    const int status = exitStatus(ctx_, result, "the recording");
    ctx_.err << target_ << " holds the " << framesText(frames) << " recorded until then\n";
    return status;
}

}  // namespace cli
