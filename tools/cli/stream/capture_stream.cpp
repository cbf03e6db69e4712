#include "stream/capture_stream.h"

#include <mutex>

#include "stream/queued_capture.h"
#include "stream/rearmed_capture.h"

namespace cli {
namespace {

std::mutex keptLock;
std::vector<std::vector<uint8_t>>& kept() {
    // Never destroyed: a stuck driver may write these up to the end of the process.
    static auto* buffers = new std::vector<std::vector<uint8_t>>;
    return *buffers;
}

}  // namespace

void releaseCaptureBuffers(Context& ctx, const std::vector<CaptureInput>& inputs, bool started,
                           std::vector<std::vector<uint8_t>> (&buffers)[2]) {
    if (!started) ctx.api.StartCapture();
    ctx.api.StopCapture();
    std::vector<int> stuck;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (!ctx.api.IsPortCaptureRunning(inputs[i].port)) continue;
        stuck.push_back(inputs[i].port);
        // The switch may still write them: they stay where they are for good.
        std::lock_guard<std::mutex> g(keptLock);
        for (auto& block : buffers)
            if (i < block.size()) kept().push_back(std::move(block[i]));
    }
    if (stuck.empty()) return;
    ctx.err << "warning: the driver still captures into input";
    for (size_t i = 0; i < stuck.size(); ++i) ctx.err << (i ? "," : " ") << stuck[i];
    ctx.err << " after capture was stopped (its thread is held inside the buffer switch): those "
               "buffers are kept, not freed\n";
}

int64_t keptCaptureBuffers() {
    std::lock_guard<std::mutex> g(keptLock);
    return int64_t(kept().size());
}

std::unique_ptr<CaptureStream> makeCaptureStream(Context& ctx, std::vector<CaptureInput> inputs,
                                                 int64_t totalFrames, int32_t blockFrames,
                                                 DriverProgress& progress, CaptureSink& sink) {
    const TonegateApi& api = ctx.api;
    if (api.QueueCaptureBuffer && api.GetCaptureProgress && api.GetCaptureOverrun)
        return std::make_unique<QueuedCapture>(ctx, std::move(inputs), totalFrames, blockFrames,
                                               progress, sink);
    return std::make_unique<RearmedCapture>(ctx, std::move(inputs), totalFrames, blockFrames,
                                            progress, sink);
}

}  // namespace cli
