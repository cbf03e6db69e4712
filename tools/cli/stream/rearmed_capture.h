// Capture through re-armed buffers: one block per port at a time, two blocks per port in
// memory (one filling, one being written out). See capture_stream.h.
#pragma once

#include "stream/capture_stream.h"

namespace cli {

class RearmedCapture : public CaptureStream {
public:
    RearmedCapture(Context& ctx, std::vector<CaptureInput> inputs, int64_t totalFrames,
                   int32_t blockFrames, DriverProgress& progress, CaptureSink& sink);

    ~RearmedCapture() override;

    bool arm() override;
    void started(int64_t countAfter) override;
    State poll() override;
    bool finishEarly() override;
    int64_t framesDelivered() const override { return delivered_; }
    bool overdue() const override;

private:
    bool armBlock(int64_t frames);
    bool deliver(int half, int64_t frames);

    Context& ctx_;
    bool started_ = false;
    std::vector<CaptureInput> inputs_;
    int64_t total_;
    int32_t block_;
    DriverProgress& progress_;
    CaptureSink& sink_;
    std::vector<std::vector<uint8_t>> buffers_[2];  // per block, per input
    int current_ = 0;                               // the block filling
    int64_t filling_ = 0;                           // its length in frames
    int64_t delivered_ = 0;  // silence for lost frames included
    int64_t countAfter_ = 0;  // the switch count right after the block's start
    double startSeconds_ = 0;
};

}  // namespace cli
