#include "capture.h"

#include <cmath>

#include "asio_errors.h"
#include "progress.h"

namespace cli {

int armCapture(Context& ctx, const std::vector<int>& ports, int width, int64_t frames,
               std::vector<std::vector<uint8_t>>& buffers) {
    if (frames * width > INT32_MAX) {
        ctx.err << "error: " << frames << " frames of " << width
                << "-byte samples exceed the 2 GB that one capture buffer can hold\n";
        return 1;
    }
    buffers.assign(ports.size(), std::vector<uint8_t>(size_t(frames * width)));
    for (size_t i = 0; i < ports.size(); ++i) {
        const int32_t result =
            ctx.api.SetCaptureBuffer(buffers[i].data(), int32_t(buffers[i].size()), ports[i]);
        if (result != 0) {
            ctx.err << "error: SetCaptureBuffer failed for input " << ports[i] << ": "
                    << asioErrorName(result) << "\n";
            return 1;
        }
    }
    return 0;
}

int waitForCapture(Context& ctx, const std::vector<int>& ports, double seconds, bool showProgress) {
    Progress progress(ctx, seconds);
    const double deadline = seconds + std::fmax(2.0, seconds / 2);
    double nextMilestone = 0;
    for (;;) {
        ctx.clock.wait();
        bool active = false;
        for (int port : ports) active = active || ctx.api.IsPortCaptureRunning(port);
        if (!active) break;
        const double now = ctx.clock.elapsed();
        if (showProgress) {
            progress.update(now, {}, now >= nextMilestone);
            if (now >= nextMilestone) nextMilestone = std::floor(now) + 1;
        }
        if (ctx.interrupted()) {
            progress.finish();
            ctx.api.StopCapture();
            ctx.err << "error: interrupted\n";
            return 1;
        }
        if (now > deadline) {
            progress.finish();
            ctx.api.StopCapture();
            ctx.err << "error: capture did not end " << deadline - seconds
                    << " s after its length: the driver stopped switching buffers\n";
            return 1;
        }
    }
    progress.finish();
    return 0;
}

int captureFrames(Context& ctx, const std::vector<int>& ports, int width, int64_t frames,
                  double rate, int32_t periodFrames, std::vector<std::vector<uint8_t>>& buffers) {
    if (armCapture(ctx, ports, width, frames, buffers) != 0) return 1;
    ctx.api.StartCapture();
    ctx.clock.start(rate, periodFrames);
    return waitForCapture(ctx, ports, double(frames) / rate, true);
}

}  // namespace cli
