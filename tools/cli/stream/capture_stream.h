// Continuous capture from a set of input ports, block after block, in constant memory: the one
// component through which every command records.
//
// Two ways to keep capture going, chosen by what the DLL offers:
// - queued buffers (QueueCaptureBuffer): the next block is queued behind the one filling and
//   capture crosses into it inside the period, frame-exact; frames lost because no buffer was
//   queued in time are counted by the library and stand as silence in the recording;
// - re-armed buffers (older DLLs): a port holds one block; when every port has filled its
//   block, capture is stopped, the next blocks armed and capture started again, all ports at
//   the same switch. Periods that pass before the re-arm are lost; with a switch count the loss
//   is detected (at least so many frames), without one it cannot be.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "stream/driver_progress.h"

namespace cli {

struct CaptureInput {
    int port;
    int width;  // bytes per sample
};

class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    // The next frames of every port: data[i] holds frames x width bytes of input i.
    virtual bool take(const std::vector<const uint8_t*>& data, int64_t frames) = 0;
    // frames that capture lost, to stand as silence in their place.
    virtual bool silence(int64_t frames) = 0;
};

class CaptureStream {
public:
    virtual ~CaptureStream() = default;

    // Arms every port for the first block, before the start; false after reporting.
    virtual bool arm() = 0;
    // Capture was started (StartCapture); countAfter: the switch count read right after.
    virtual void started(int64_t countAfter) = 0;

    enum class State { Capturing, Done, Failed };
    // After each progress update: hands complete blocks to the sink, keeps capture going.
    virtual State poll() = 0;
    // Ends capture early (an interrupt, a reset, a failure) and hands the sink what the block
    // filling holds, as far as that is known.
    virtual bool finishEarly() = 0;

    // Frames handed to the sink, silence for lost frames included.
    virtual int64_t framesDelivered() const = 0;
    // Without a switch count: the block filling is well overdue.
    virtual bool overdue() const = 0;
};

// What becomes of a capture's buffers when it goes, on every path: ports it armed but never
// started are disarmed (StartCapture, then StopCapture: an armed port would be written by any
// later start); a buffer whose port still answers IsPortCaptureRunning after the stop (a driver
// thread held inside the buffer switch) is never freed but kept for the rest of the process,
// counted, and the stuck driver reported.
void releaseCaptureBuffers(Context& ctx, const std::vector<CaptureInput>& inputs, bool started,
                           std::vector<std::vector<uint8_t>> (&buffers)[2]);

// Capture buffers kept alive so far because their port was still running after a stop.
int64_t keptCaptureBuffers();

// totalFrames in blocks of blockFrames (whole periods).
std::unique_ptr<CaptureStream> makeCaptureStream(Context& ctx, std::vector<CaptureInput> inputs,
                                                 int64_t totalFrames, int32_t blockFrames,
                                                 DriverProgress& progress, CaptureSink& sink);

}  // namespace cli
