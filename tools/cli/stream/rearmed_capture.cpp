// Capture through re-armed buffers, for DLLs without queued capture (see capture_stream.h).
#include "stream/rearmed_capture.h"

#include <algorithm>
#include <cmath>

#include "driver/asio_errors.h"
#include "files/figures.h"

namespace cli {

RearmedCapture::RearmedCapture(Context& ctx, std::vector<CaptureInput> inputs, int64_t totalFrames,
                               int32_t blockFrames, DriverProgress& progress, CaptureSink& sink)
    : ctx_(ctx), inputs_(std::move(inputs)), total_(totalFrames), block_(blockFrames),
      progress_(progress), sink_(sink) {
    for (auto& half : buffers_) {
        half.resize(inputs_.size());
        for (size_t i = 0; i < inputs_.size(); ++i)
            half[i].resize(size_t(block_) * size_t(inputs_[i].width));
    }
}

bool RearmedCapture::armBlock(int64_t frames) {
    filling_ = frames;
    for (size_t i = 0; i < inputs_.size(); ++i) {
        const int32_t result = ctx_.api.SetCaptureBuffer(
            buffers_[current_][i].data(), int32_t(filling_ * inputs_[i].width), inputs_[i].port);
        if (result != 0) {
            ctx_.err << "\nerror: SetCaptureBuffer failed for input " << inputs_[i].port << ": "
                     << asioErrorInWords(result) << "\n";
            return false;
        }
    }
    return true;
}

bool RearmedCapture::arm() { return armBlock(std::min<int64_t>(block_, total_)); }

RearmedCapture::~RearmedCapture() { releaseCaptureBuffers(ctx_, inputs_, started_, buffers_); }

void RearmedCapture::started(int64_t countAfter) {
    started_ = true;
    countAfter_ = countAfter;
    startSeconds_ = progress_.seconds();
}

bool RearmedCapture::deliver(int half, int64_t frames) {
    std::vector<const uint8_t*> data;
    for (const auto& buffer : buffers_[half]) data.push_back(buffer.data());
    delivered_ += frames;
    return frames <= 0 || sink_.take(data, frames);
}

CaptureStream::State RearmedCapture::poll() {
    for (const CaptureInput& in : inputs_)
        if (ctx_.api.IsPortCaptureRunning(in.port)) return State::Capturing;
    // Every port has filled its block (they were started at the same switch).
    const int full = current_;
    const int64_t filled = filling_;
    const int64_t periods = (filled + progress_.periodFrames() - 1) / progress_.periodFrames();
    const int64_t previousAfter = countAfter_;
    int64_t missed = 0;
    if (delivered_ + filled < total_) {
        ctx_.api.StopCapture();  // the flag clear for certain, so that all ports start together
        // The block began one switch after previousAfter at the latest and took `periods`
        // switches: any switch completed after those, before the re-arm, was lost.
        if (progress_.counted())
            missed = std::clamp<int64_t>(
                (progress_.readNow() - previousAfter - 1 - periods) * progress_.periodFrames(), 0,
                total_ - delivered_ - filled);
        current_ ^= 1;
        const int64_t next = std::min<int64_t>(block_, total_ - delivered_ - filled - missed);
        if (next > 0) {
            if (!armBlock(next)) return State::Failed;
            ctx_.api.StartCapture();
            started(progress_.readNow());
        }
    }
    if (!deliver(full, filled)) return State::Failed;
    if (missed > 0) {
        ctx_.err << "\nwarning: capture fell behind at " << secondsText(double(delivered_) / progress_.rate())
                 << " s: at least " << missed << " frames were lost there (silence stands in for them)\n";
        delivered_ += missed;
        if (!sink_.silence(missed)) return State::Failed;
    }
    return delivered_ >= total_ ? State::Done : State::Capturing;
}

bool RearmedCapture::finishEarly() {
    ctx_.api.StopCapture();
    // Frames in the block filling: those of the switches that surely ran since its start.
    // Without a count the clock's figure; beyond what was captured the block holds silence.
    double frames;
    if (progress_.counted())
        frames = double(progress_.readNow() - countAfter_ - 1) * progress_.periodFrames();
    else
        frames = std::floor((ctx_.clock.elapsed() - startSeconds_) * progress_.rate());
    const int64_t taken = std::clamp<int64_t>(int64_t(frames), 0, filling_);
    filling_ = 0;
    return deliver(current_, taken);
}

bool RearmedCapture::overdue() const {
    if (progress_.counted()) return false;
    const double blockSeconds = double(filling_) / progress_.rate();
    return progress_.seconds() - startSeconds_ > blockSeconds + 2.0;
}

}  // namespace cli
