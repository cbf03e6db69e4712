#include "stream/stream_loop.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "files/figures.h"
#include "stream/progress.h"

namespace cli {
namespace {

class StreamRun {
public:
    StreamRun(Context& ctx, DriverProgress& progress, StreamParts& parts)
        : ctx_(ctx), progress_(progress), parts_(parts), line_(ctx, parts.totalSeconds),
          latencyIn_(ctx.api.GetInputLatency()), latencyOut_(ctx.api.GetOutputLatency()) {}

    StreamResult run() {
        progress_.startClock();
        start();
        for (;;) {
            ctx_.clock.wait();
            progress_.update();
            if (!takeEvents()) return end(reset_ ? StreamEnd::Reset : StreamEnd::Failed);
            if (ctx_.interrupted()) return end(StreamEnd::Interrupted);
            if (parts_.player && !drained_) {
                const Player::State s = parts_.player->poll();
                if (s == Player::State::Failed) return end(StreamEnd::Failed);
                if (s == Player::State::Drained) drainPlayback();
            }
            if (parts_.capture && !captured_) {
                const CaptureStream::State s = parts_.capture->poll();
                if (s == CaptureStream::State::Failed) return end(StreamEnd::Failed);
                captured_ = s == CaptureStream::State::Done;
            }
            const bool playbackDone = !parts_.player || (drained_ && tailPlayed());
            if (playbackDone && (!parts_.capture || captured_)) return end(StreamEnd::Done);
            if (stalled()) {
                if (drained_ && (!parts_.capture || captured_)) {
                    ctx_.err << "warning: the driver stopped switching buffers before it had played "
                                "the last frames\n";
                    return end(StreamEnd::Done);
                }
                ctx_.err << "error: " << stallText() << "\n";
                return end(StreamEnd::Failed);
            }
            drawLine();
        }
    }

private:
    void start() {
        result_.startedBefore = progress_.readNow();
        if (parts_.capture) ctx_.api.StartCapture();
        if (parts_.player) ctx_.api.StartPlayback();
        result_.startedAfter = progress_.readNow();
        if (parts_.capture) parts_.capture->started(result_.startedAfter);
        if (parts_.player) parts_.player->started(result_.startedAfter);
        startCount_ = result_.startedAfter;
    }

    StreamResult end(StreamEnd how) {
        line_.finish();
        result_.end = how;
        result_.seconds = position();
        return result_;
    }

    // Seconds of the stream: of the source played, or of the switches since the start.
    double position() const {
        if (parts_.player) return parts_.player->framesPlayed() / progress_.rate();
        const double seconds =
            progress_.counted()
                ? double(progress_.switches() - startCount_) * progress_.periodFrames() / progress_.rate()
                : progress_.seconds() - startSeconds_;
        return std::fmin(std::fmax(positionBase_ + seconds, 0.0), parts_.totalSeconds);
    }

    // After a reset request: the stream stopped, the session prepared anew, the player and the
    // capture armed to go on from where they were, and started again.
    bool restart() {
        const double at = position();
        const uint64_t played = parts_.player ? parts_.player->framesSurelyPlayed() : 0;
        if (parts_.capture) {
            parts_.capture->finishEarly();
            capturedBefore_ += parts_.capture->framesDelivered();
        }
        const int64_t captured = capturedBefore_;
        if (parts_.player) ctx_.api.StopPlayback();
        if (!parts_.restartSession()) return false;
        latencyIn_ = ctx_.api.GetInputLatency();
        latencyOut_ = ctx_.api.GetOutputLatency();
        progress_.restarted(ctx_.api.GetBufferSizePreferred());
        if (parts_.capture && !captured_) {
            parts_.restartedCapture = parts_.recapture(parts_.captureFrames - captured);
            parts_.capture = parts_.restartedCapture.get();
            if (!parts_.capture->arm()) return false;
        }
        if (parts_.player && !drained_ && !parts_.player->resume(played, progress_.periodFrames())) return false;
        positionBase_ = parts_.player ? 0 : at;
        startSeconds_ = progress_.seconds();
        start();
        line_.finish();
        std::ostringstream text;
        text << "restarted the stream after the reset at " << secondsText(at) << " s";
        if (parts_.player) text << "; playback goes on from " << secondsText(double(played) / progress_.rate()) << " s";
        if (parts_.capture) text << "; the recording goes on after its " << captured << " frames";
        text << " (what the driver had around the reset may be lost or doubled)";
        ++result_.restarts;
        result_.events.push_back({at, "restart", text.str()});
        ctx_.err << text.str() << "\n";
        return true;
    }

    void drawLine() {
        if (!parts_.showProgress) return;
        const double now = position();
        const bool milestone = now >= nextMilestone_;
        if (milestone) nextMilestone_ = std::floor(now) + 1;
        line_.update(now, parts_.peaks ? parts_.peaks() : std::vector<double>{}, milestone);
    }

    // The last frames went to the driver: it plays them within one more switch and its output
    // latency.
    void drainPlayback() {
        drained_ = true;
        const int32_t period = progress_.periodFrames();
        const int32_t latency = ctx_.api.GetOutputLatency();
        const int64_t latencyPeriods = (std::max(0, latency) + period - 1) / period;
        tailCount_ = parts_.player->drainedAt() + 1 + latencyPeriods;
        // Without a count, the clock's figure, with a period to spare.
        tailSeconds_ = progress_.seconds() + double(2 + latencyPeriods) * period / progress_.rate();
    }

    bool tailPlayed() const {
        return progress_.counted() ? progress_.switches() >= tailCount_
                                   : progress_.seconds() >= tailSeconds_;
    }

    bool stalled() const {
        if (progress_.counted()) return progress_.secondsWithoutSwitch() > progress_.stallSeconds();
        return (parts_.player && !drained_ && parts_.player->overdue()) ||
               (parts_.capture && !captured_ && parts_.capture->overdue());
    }

    std::string stallText() const {
        if (!progress_.counted())
            return "the driver stopped switching buffers: the stream did not end 2 s after its length";
        const std::string stall = secondsText(progress_.stallSeconds()) + " s";
        // Started, yet no period since: a driver whose clock does not run.
        if (progress_.switches() == startCount_)
            return "the driver did not switch buffers once after its start: none in " + stall +
                   " (does its clock run? its clock source, sync, another program holding the device)";
        return "the driver stopped switching buffers: no buffer switch for more than " + stall + ", at " +
               secondsText(position()) + " s of the stream";
    }

    void note(const char* kind, const std::string& text) {
        line_.finish();
        result_.events.push_back({position(), kind, text});
        ctx_.err << "driver event at " << secondsText(position()) << " s: " << text << "\n";
    }

    // Reports what the driver said; false when the stream ends here (reset_ tells whether for a
    // reset request or a failed restart).
    bool takeEvents() {
        if (!ctx_.api.GetDriverEvents) return true;
        const int32_t events = ctx_.api.GetDriverEvents();
        if (events == 0) return true;
        if (events & TONEGATE_EVENT_LATENCIES_CHANGED) {
            // Reported only when the figures differ from the last ones: some drivers repeat the
            // notification with the same latencies hundreds of times.
            const int32_t result = ctx_.api.RefreshLatencies ? ctx_.api.RefreshLatencies() : 0;
            const int32_t in = ctx_.api.GetInputLatency(), out = ctx_.api.GetOutputLatency();
            if (result != 0 || in != latencyIn_ || out != latencyOut_)
                note("latencies_changed", "its latencies changed; now input " + std::to_string(in) +
                                              ", output " + std::to_string(out) + " frames" +
                                              (result != 0 ? " (reading them again failed)" : ""));
            latencyIn_ = in;
            latencyOut_ = out;
        }
        if (events & TONEGATE_EVENT_SAMPLE_RATE_CHANGED) {
            const double reported = ctx_.api.GetDriverReportedSampleRate();
            const double stream = ctx_.api.GetCurrentSampleRate();
            std::ostringstream text;
            text << "it reports a sample rate of " << reported << " Hz; the stream was set up at "
                 << stream << " Hz";
            if (reported != stream) ++result_.rateChanges;
            note("sample_rate_changed", text.str());
        }
        if (events & TONEGATE_EVENT_RESYNC_REQUEST) {
            ++result_.resyncs;
            note("resync_request", "it asks for a resync (it lost samples or its clock jumped): a possible gap here");
        }
        if (events & TONEGATE_EVENT_OVERLOAD) {
            ++result_.overloads;
            note("overload", "it reports an overload (it missed a period): a possible gap here");
        }
        if (events & TONEGATE_EVENT_SWITCH_WITHOUT_STREAM)
            note("switch_without_stream", "it called the buffer switch while no stream was prepared (ignored)");
        const int32_t reset = TONEGATE_EVENT_RESET_REQUEST | TONEGATE_EVENT_BUFFER_SIZE_CHANGE;
        if (!(events & reset)) return true;
        if (events & TONEGATE_EVENT_RESET_REQUEST)
            note("reset_request", "it asks for a reset (its settings changed)");
        else
            note("buffer_size_change", "it asks for another buffer size, which takes a reset");
        if (!parts_.restartSession) {
            reset_ = true;
            return false;
        }
        return restart();
    }

    Context& ctx_;
    DriverProgress& progress_;
    StreamParts& parts_;
    Progress line_;
    StreamResult result_;
    int64_t startCount_ = 0;
    double positionBase_ = 0, startSeconds_ = 0;  // seconds of the stream at the last (re)start
    int64_t capturedBefore_ = 0;                  // frames captured before the last restart
    double nextMilestone_ = 0;
    bool drained_ = false, captured_ = false, reset_ = false;
    int64_t tailCount_ = 0;
    double tailSeconds_ = 0;
    int32_t latencyIn_, latencyOut_;  // as last reported
};

}  // namespace

StreamResult runStream(Context& ctx, DriverProgress& progress, StreamParts& parts) {
    return StreamRun(ctx, progress, parts).run();
}

}  // namespace cli
