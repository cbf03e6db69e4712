// Exports of the playback and capture ports.
#include "tonegate.h"

#include "stream/capture_queue.h"
#include "stream/ports.h"

static_assert(TONEGATE_CAPTURE_REPLACED == tg::kCaptureReplaced);

extern "C" {

int32_t TONEGATE_CALL SetPlayBuffer(const void* data, int32_t length, int32_t port) {
    return tg::setPlayBuffer(data, length, port);
}
int32_t TONEGATE_CALL SetCaptureBuffer(void* buffer, int32_t length, int32_t port) {
    return tg::setCaptureBuffer(buffer, length, port);
}
void TONEGATE_CALL StartPlayback(void) { tg::setPlaybackRunning(); }
void TONEGATE_CALL StartCapture(void) { tg::setCaptureRunning(); }
void TONEGATE_CALL StopPlayback(void) { tg::stopPlayback(); }
void TONEGATE_CALL StopCapture(void) { tg::stopCapture(); }
TonegateBool TONEGATE_CALL IsCaptureRunning(void) { return tg::isRunning(tg::captureRunning); }
TonegateBool TONEGATE_CALL IsPortPlaybackRunning(int32_t port) { return tg::portPlaying(port); }
TonegateBool TONEGATE_CALL IsPortCaptureRunning(int32_t port) { return tg::portCapturing(port); }
int32_t TONEGATE_CALL QueueCaptureBuffer(void* buffer, int32_t length, int32_t port) {
    return tg::queueCaptureBuffer(buffer, length, port);
}
int32_t TONEGATE_CALL GetCaptureProgress(int32_t port, int32_t* framesInCurrent) {
    return tg::captureProgress(port, framesInCurrent);
}
int64_t TONEGATE_CALL GetCaptureOverrun(int32_t port) { return tg::captureOverrun(port); }
#if TONEGATE_PROFILE == 64
TonegateBool TONEGATE_CALL IsPlaybackRunning(void) { return tg::isRunning(tg::playbackRunning); }
#endif

}  // extern "C"
