// Capture through queued buffers: two blocks per port, one filling and one queued behind it;
// each block that completes is handed to the sink and queued again as the block after next.
// See capture_stream.h.
#pragma once

#include "stream/capture_stream.h"

namespace cli {

class QueuedCapture : public CaptureStream {
public:
    QueuedCapture(Context& ctx, std::vector<CaptureInput> inputs, int64_t totalFrames,
                  int32_t blockFrames, DriverProgress& progress, CaptureSink& sink);

    ~QueuedCapture() override;

    bool arm() override;
    void started(int64_t countAfter) override;
    State poll() override;
    bool finishEarly() override;
    int64_t framesDelivered() const override { return delivered_; }
    bool overdue() const override;

private:
    int64_t blockLength(int64_t block) const;
    bool queue(int64_t block);
    int32_t completed() const;  // blocks completed on every port
    bool deliver(int64_t block, int64_t frames);
    bool takeOverrun();

    Context& ctx_;
    bool started_ = false;
    std::vector<CaptureInput> inputs_;
    int64_t total_;
    int32_t blockFrames_;
    int64_t blocks_;  // in the whole take
    DriverProgress& progress_;
    CaptureSink& sink_;
    std::vector<std::vector<uint8_t>> buffers_[2];  // per block parity, per input
    int64_t written_ = 0;                           // blocks handed to the sink
    int64_t delivered_ = 0;                         // frames, silence for lost ones included
    int64_t lost_ = 0;                              // the ports' overrun taken so far
    double lastCompletion_ = 0;                     // stream seconds
};

}  // namespace cli
