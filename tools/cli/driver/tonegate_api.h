// The exports of tonegate.dll as tonegate-cli calls them: one function pointer each, resolved
// by name at run time. The optional ones are null when the loaded DLL lacks them: the 32-bit
// build has no product information, and DLLs older than the tool lack the driver events, the
// switch count and queued capture; the tool then does without them.
#pragma once

#include "tonegate.h"

namespace cli {

struct TonegateApi {
    // Driver list.
    int32_t(TONEGATE_CALL* getAsioDriverCount)(void);
    int32_t(TONEGATE_CALL* getAsioDriverName)(int32_t index, char* name);
    TonegateBool(TONEGATE_CALL* loadAsioDriver)(const char* name);
    void(TONEGATE_CALL* releaseAsioDriver)(void);
    // Host lifecycle and queries.
    int32_t(TONEGATE_CALL* Initialize)(void);
    int32_t(TONEGATE_CALL* SetSampleRate)(double rate);
    int32_t(TONEGATE_CALL* Finish)(void);
    int32_t(TONEGATE_CALL* GetInputChannelCount)(void);
    int32_t(TONEGATE_CALL* GetOutputChannelCount)(void);
    int32_t(TONEGATE_CALL* GetBufferSizeMin)(void);
    int32_t(TONEGATE_CALL* GetBufferSizeMax)(void);
    int32_t(TONEGATE_CALL* GetBufferSizePreferred)(void);
    double(TONEGATE_CALL* GetCurrentSampleRate)(void);
    int32_t(TONEGATE_CALL* GetInputLatency)(void);
    int32_t(TONEGATE_CALL* GetOutputLatency)(void);
    int32_t(TONEGATE_CALL* ASIOControlPanel)(void);
    int32_t(TONEGATE_CALL* ASIOGetChannelInfo)(TonegateChannelInfo* info);
    int32_t(TONEGATE_CALL* Prepare)(void);
    // Ports.
    int32_t(TONEGATE_CALL* SetPlayBuffer)(const void* data, int32_t length, int32_t port);
    int32_t(TONEGATE_CALL* SetCaptureBuffer)(void* buffer, int32_t length, int32_t port);
    void(TONEGATE_CALL* StartPlayback)(void);
    void(TONEGATE_CALL* StartCapture)(void);
    void(TONEGATE_CALL* StopPlayback)(void);
    void(TONEGATE_CALL* StopCapture)(void);
    TonegateBool(TONEGATE_CALL* IsCaptureRunning)(void);
    TonegateBool(TONEGATE_CALL* IsPortPlaybackRunning)(int32_t port);
    TonegateBool(TONEGATE_CALL* IsPortCaptureRunning)(int32_t port);
    // Card.
    TonegateBool(TONEGATE_CALL* IsKvcardInsert)(void);
    // Driver events and progress; null in older DLLs.
    int32_t(TONEGATE_CALL* GetDriverEvents)(void);
    double(TONEGATE_CALL* GetDriverReportedSampleRate)(void);
    int64_t(TONEGATE_CALL* GetSwitchCount)(void);
    int32_t(TONEGATE_CALL* RefreshLatencies)(void);
    // Queued capture; null in older DLLs.
    int32_t(TONEGATE_CALL* QueueCaptureBuffer)(void* buffer, int32_t length, int32_t port);
    int32_t(TONEGATE_CALL* GetCaptureProgress)(int32_t port, int32_t* framesInCurrent);
    int64_t(TONEGATE_CALL* GetCaptureOverrun)(int32_t port);
    // 64-bit build only; null otherwise.
    int32_t(TONEGATE_CALL* GetProductNum)(void);
    TonegateBool(TONEGATE_CALL* GetManufacturerName)(char* buffer, int32_t length);
    TonegateBool(TONEGATE_CALL* GetProductName)(char* buffer, int32_t length);
    TonegateBool(TONEGATE_CALL* GetProductSerial)(char* buffer, int32_t length);
    TonegateBool(TONEGATE_CALL* GetProductVersion)(char* buffer);
};

}  // namespace cli
