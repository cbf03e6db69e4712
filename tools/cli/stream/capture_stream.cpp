#include "stream/capture_stream.h"

#include "stream/queued_capture.h"
#include "stream/rearmed_capture.h"

namespace cli {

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
