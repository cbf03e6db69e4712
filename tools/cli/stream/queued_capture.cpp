#include "stream/queued_capture.h"

#include <algorithm>

#include "driver/asio_errors.h"
#include "files/figures.h"

namespace cli {

QueuedCapture::QueuedCapture(Context& ctx, std::vector<CaptureInput> inputs, int64_t totalFrames,
                             int32_t blockFrames, DriverProgress& progress, CaptureSink& sink)
    : ctx_(ctx), inputs_(std::move(inputs)), total_(totalFrames), blockFrames_(blockFrames),
      blocks_((totalFrames + blockFrames - 1) / blockFrames), progress_(progress), sink_(sink) {
    for (auto& parity : buffers_) {
        parity.resize(inputs_.size());
        for (size_t i = 0; i < inputs_.size(); ++i)
            parity[i].resize(size_t(blockFrames_) * size_t(inputs_[i].width));
    }
}

int64_t QueuedCapture::blockLength(int64_t block) const {
    return std::min<int64_t>(blockFrames_, total_ - block * blockFrames_);
}

// Queues block `block` on every port (arms an idle port, continues one that ran full).
bool QueuedCapture::queue(int64_t block) {
    if (block >= blocks_) return true;
    const int64_t frames = blockLength(block);
    for (size_t i = 0; i < inputs_.size(); ++i) {
        const int32_t result = ctx_.api.QueueCaptureBuffer(
            buffers_[block % 2][i].data(), int32_t(frames * inputs_[i].width), inputs_[i].port);
        if (result != 0) {
            ctx_.err << "\nerror: QueueCaptureBuffer failed for input " << inputs_[i].port << ": "
                     << asioErrorInWords(result) << "\n";
            return false;
        }
    }
    return true;
}

bool QueuedCapture::arm() { return queue(0) && queue(1); }

QueuedCapture::~QueuedCapture() { releaseCaptureBuffers(ctx_, inputs_, started_, buffers_); }

void QueuedCapture::started(int64_t) {
    started_ = true;
    lastCompletion_ = progress_.seconds();
}

int32_t QueuedCapture::completed() const {
    int32_t done = INT32_MAX;
    for (const CaptureInput& in : inputs_) done = std::min(done, ctx_.api.GetCaptureProgress(in.port, nullptr));
    return done;
}

// Hands the sink up to `frames` of the block: no more than the take has left, where silence
// for lost frames stood in for some of its length.
bool QueuedCapture::deliver(int64_t block, int64_t frames) {
    frames = std::min(frames, total_ - delivered_);
    std::vector<const uint8_t*> data;
    for (const auto& buffer : buffers_[block % 2]) data.push_back(buffer.data());
    delivered_ += frames;
    return frames <= 0 || sink_.take(data, frames);
}

// Frames the ports lost since the last look, as silence where they were lost: before the
// block that continued the take after them, which is not yet complete.
bool QueuedCapture::takeOverrun() {
    int64_t overrun = 0;
    for (const CaptureInput& in : inputs_) overrun = std::max(overrun, ctx_.api.GetCaptureOverrun(in.port));
    const int64_t missed = std::min(overrun - lost_, total_ - delivered_);
    if (missed <= 0) return true;
    ctx_.err << "\nwarning: capture fell behind at " << secondsText(double(delivered_) / progress_.rate())
             << " s: " << missed << " frames were lost there (silence stands in for them)\n";
    lost_ = overrun;
    delivered_ += missed;
    return sink_.silence(missed);
}

CaptureStream::State QueuedCapture::poll() {
    if (!takeOverrun()) return State::Failed;
    const int32_t done = completed();
    for (; written_ < done && written_ < blocks_; ++written_) {
        if (!deliver(written_, blockLength(written_)) || !queue(written_ + 2)) return State::Failed;
        lastCompletion_ = progress_.seconds();
    }
    if (written_ >= blocks_ || delivered_ >= total_) return State::Done;
    // A port that ran full with nothing queued stopped capture; the block queued since
    // continues it once capture runs again.
    if (!ctx_.api.IsCaptureRunning()) ctx_.api.StartCapture();
    return State::Capturing;
}

bool QueuedCapture::finishEarly() {
    const int32_t before = completed();
    int32_t inCurrent = INT32_MAX;
    for (const CaptureInput& in : inputs_) {
        int32_t frames = 0;
        ctx_.api.GetCaptureProgress(in.port, &frames);
        inCurrent = std::min(inCurrent, frames);
    }
    ctx_.api.StopCapture();
    const int32_t done = completed();
    if (!takeOverrun()) return false;
    for (; written_ < done && written_ < blocks_; ++written_)
        if (!deliver(written_, blockLength(written_))) return false;
    // The block filling, unless it completed while capture was being stopped.
    if (done != before || written_ >= blocks_) return true;
    const int64_t frames = std::min<int64_t>(inCurrent, total_ - delivered_);
    const bool ok = deliver(written_, frames);
    ++written_;
    return ok;
}

bool QueuedCapture::overdue() const {
    if (progress_.counted()) return false;
    return progress_.seconds() - lastCompletion_ > double(blockFrames_) / progress_.rate() + 2.0;
}

}  // namespace cli
