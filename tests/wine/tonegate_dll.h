// The real tonegate.dll as a client sees it: loaded from the test program's directory with
// LoadLibrary and called through GetProcAddress. Each instance is a freshly loaded library:
// the DLL is unloaded again when the instance goes, so its state starts from scratch.
#pragma once

#include <windows.h>

#include <string>

#include "tonegate.h"

class TonegateDll {
    HMODULE module_;

public:
    TonegateDll() : module_(LoadLibraryA("tonegate.dll")) {}
    // A client that leaves stops its stream and releases its driver first: a driver thread
    // must not call into an unloaded library.
    ~TonegateDll() {
        if (!module_) return;
        Finish();
        releaseAsioDriver();
        FreeLibrary(module_);
    }
    TonegateDll(const TonegateDll&) = delete;
    TonegateDll& operator=(const TonegateDll&) = delete;

    bool loaded() const { return module_ != nullptr; }
    bool exports(const char* name) const { return GetProcAddress(module_, name) != nullptr; }

    // fn<decltype(&::Initialize)>("Initialize")
    template <class F>
    F fn(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

#define TG_EXPORT(name) decltype(&::name) name = fn<decltype(&::name)>(#name)
    TG_EXPORT(getAsioDriverCount);
    TG_EXPORT(getAsioDriverName);
    TG_EXPORT(loadAsioDriver);
    TG_EXPORT(releaseAsioDriver);
    TG_EXPORT(Initialize);
    TG_EXPORT(SetSampleRate);
    TG_EXPORT(Finish);
    TG_EXPORT(GetInputChannelCount);
    TG_EXPORT(GetOutputChannelCount);
    TG_EXPORT(GetBufferSizeMin);
    TG_EXPORT(GetBufferSizeMax);
    TG_EXPORT(GetBufferSizePreferred);
    TG_EXPORT(GetCurrentSampleRate);
    TG_EXPORT(GetInputLatency);
    TG_EXPORT(GetOutputLatency);
    TG_EXPORT(ASIOControlPanel);
    TG_EXPORT(ASIOGetChannelInfo);
    TG_EXPORT(Prepare);
    TG_EXPORT(SetPlayBuffer);
    TG_EXPORT(SetCaptureBuffer);
    TG_EXPORT(StartPlayback);
    TG_EXPORT(StartCapture);
    TG_EXPORT(StopPlayback);
    TG_EXPORT(StopCapture);
    TG_EXPORT(IsCaptureRunning);
    TG_EXPORT(IsPortPlaybackRunning);
    TG_EXPORT(IsPortCaptureRunning);
    TG_EXPORT(IsKvcardInsert);
    TG_EXPORT(QueueCaptureBuffer);
    TG_EXPORT(GetCaptureProgress);
    TG_EXPORT(GetCaptureOverrun);
    TG_EXPORT(GetDriverEvents);
    TG_EXPORT(GetDriverReportedSampleRate);
    TG_EXPORT(GetSwitchCount);
    TG_EXPORT(RefreshLatencies);
#if TONEGATE_PROFILE == 64
    TG_EXPORT(GetCurrentSampleRateInt);
    TG_EXPORT(IsPlaybackRunning);
    TG_EXPORT(GetProductNum);
    TG_EXPORT(GetManufacturerName);
    TG_EXPORT(GetProductName);
    TG_EXPORT(GetProductSerial);
    TG_EXPORT(GetProductVersion);
#else
    TG_EXPORT(PlayBuff);
    TG_EXPORT(CaptureBuff);
#endif
#undef TG_EXPORT
};
