#include "capture_stream.h"

#include "rearmed_capture.h"

namespace cli {

std::unique_ptr<CaptureStream> makeCaptureStream(Context& ctx, std::vector<CaptureInput> inputs,
                                                 int64_t totalFrames, int32_t blockFrames,
                                                 DriverProgress& progress, CaptureSink& sink) {
    return std::make_unique<RearmedCapture>(ctx, std::move(inputs), totalFrames, blockFrames,
                                            progress, sink);
}

}  // namespace cli
