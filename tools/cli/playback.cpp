#include "playback.h"

#include <cmath>
#include <deque>

#include "asio_errors.h"
#include "progress.h"

namespace cli {
namespace {

struct Chunk {
    uint64_t start = 0;  // first frame
    size_t frames = 0;
    std::vector<double> peaks;  // per port
};

class Player {
public:
    Player(Context& ctx, const PlaybackPlan& plan, const FrameSource& source)
        : ctx_(ctx), plan_(plan), source_(source), bytes_(plan.ports.size()) {}

    // Reads, converts and hands over the next chunk to every port; false at the end of the
    // source or on a failed hand-over (ok_ tells which).
    bool handOver() {
        const size_t channels = plan_.ports.size();
        size_t frames = source_(size_t(plan_.chunkFrames), samples_);
        if (frames == 0) return false;
        Chunk chunk;
        chunk.start = nextFrame_;
        chunk.frames = frames;
        chunk.peaks.assign(channels, 0.0);
        for (size_t i = 0; i < frames * channels; ++i)
            chunk.peaks[i % channels] = std::fmax(chunk.peaks[i % channels], std::fabs(samples_[i]));
        for (size_t c = 0; c < channels; ++c) {
            const SampleFormat& f = plan_.formats[c];
            channel_.resize(frames);
            for (size_t i = 0; i < frames; ++i) channel_[i] = samples_[i * channels + c];
            bytes_[c].resize(frames * size_t(f.bytes));
            encodeSamples(f, channel_.data(), frames, bytes_[c].data(), size_t(f.bytes));
            const int32_t result =
                ctx_.api.SetPlayBuffer(bytes_[c].data(), int32_t(bytes_[c].size()), plan_.ports[c]);
            if (result != 0) {
                ctx_.err << "\nerror: SetPlayBuffer failed for output " << plan_.ports[c] << ": "
                         << asioErrorName(result) << "\n";
                ok_ = false;
                return false;
            }
        }
        nextFrame_ += frames;
        chunks_.push_back(std::move(chunk));
        return true;
    }

    bool anyPortActive() const {
        for (int port : plan_.ports)
            if (ctx_.api.IsPortPlaybackRunning(port)) return true;
        return false;
    }

    int run(uint64_t totalFrames) {
        const double total = double(totalFrames) / plan_.rate;
        Progress progress(ctx_, total);
        bool more = handOver() && handOver();
        if (!ok_) return 1;
        ctx_.api.StartPlayback();
        ctx_.clock.start(plan_.rate, plan_.periodFrames);
        double anchorFrame = 0, anchorTime = 0;  // the clock's frame count at a known moment
        size_t shown = SIZE_MAX;
        const double deadline = total + std::fmax(2.0, total / 2);
        for (;;) {
            ctx_.clock.wait();
            const double now = ctx_.clock.elapsed();
            const double frame = anchorFrame + (now - anchorTime) * plan_.rate;
            if (!anyPortActive()) {
                if (!more) break;
                progress.finish();
                ctx_.err << "warning: playback fell behind the driver at " << nextFrame_ / plan_.rate
                         << " s: a gap was heard\n";
                anchorFrame = double(nextFrame_);
                anchorTime = now;
                more = handOver();
                if (!ok_) return stop(1);
                continue;
            }
            // chunks_.back() is queued (or playing, when it is the only one left to play).
            const Chunk& queued = chunks_.back();
            if (more && frame >= double(queued.start) + double(queued.frames) / 2) {
                more = handOver();
                if (!ok_) return stop(1);
            }
            while (chunks_.size() > 1 && double(chunks_[1].start) <= frame) chunks_.pop_front();
            const Chunk& current = chunks_.front();
            progress.update(frame / plan_.rate, current.peaks, current.start != shown);
            shown = current.start;
            if (ctx_.interrupted()) {
                progress.finish();
                ctx_.err << "error: interrupted\n";
                return stop(1);
            }
            if (now > deadline) {
                progress.finish();
                ctx_.err << "error: playback did not end " << deadline - total
                         << " s after its length: the driver stopped switching buffers\n";
                return stop(1);
            }
        }
        progress.finish();
        return 0;
    }

private:
    int stop(int result) {
        ctx_.api.StopPlayback();
        return result;
    }

    Context& ctx_;
    const PlaybackPlan& plan_;
    const FrameSource& source_;
    std::vector<double> samples_;  // interleaved
    std::vector<double> channel_;  // one channel of samples_
    std::vector<std::vector<uint8_t>> bytes_;
    std::deque<Chunk> chunks_;
    uint64_t nextFrame_ = 0;
    bool ok_ = true;
};

}  // namespace

int32_t defaultChunkFrames(double rate, int32_t periodFrames) {
    const int32_t periods = int32_t(std::ceil(rate / 2 / periodFrames));
    return (periods < 1 ? 1 : periods) * periodFrames;
}

int playChunked(Context& ctx, const PlaybackPlan& plan, const FrameSource& source,
                uint64_t totalFrames) {
    return Player(ctx, plan, source).run(totalFrames);
}

}  // namespace cli
