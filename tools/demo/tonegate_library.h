// tonegate.dll as the demo uses it: loaded with LoadLibrary, each export found by name.
#pragma once

#include <string>

#include "tonegate.h"

namespace demo {

struct Tonegate {
    decltype(&::getAsioDriverCount) getAsioDriverCount;
    decltype(&::getAsioDriverName) getAsioDriverName;
    decltype(&::loadAsioDriver) loadAsioDriver;
    decltype(&::releaseAsioDriver) releaseAsioDriver;
    decltype(&::Initialize) Initialize;
    decltype(&::Finish) Finish;
    decltype(&::GetInputChannelCount) GetInputChannelCount;
    decltype(&::GetOutputChannelCount) GetOutputChannelCount;
    decltype(&::GetBufferSizeMin) GetBufferSizeMin;
    decltype(&::GetBufferSizeMax) GetBufferSizeMax;
    decltype(&::GetBufferSizePreferred) GetBufferSizePreferred;
    decltype(&::GetCurrentSampleRate) GetCurrentSampleRate;
    decltype(&::GetInputLatency) GetInputLatency;
    decltype(&::GetOutputLatency) GetOutputLatency;
    decltype(&::ASIOGetChannelInfo) ASIOGetChannelInfo;
    decltype(&::Prepare) Prepare;
    decltype(&::SetPlayBuffer) SetPlayBuffer;
    decltype(&::SetCaptureBuffer) SetCaptureBuffer;
    decltype(&::StartPlayback) StartPlayback;
    decltype(&::StartCapture) StartCapture;
    decltype(&::StopPlayback) StopPlayback;
    decltype(&::StopCapture) StopCapture;
    decltype(&::IsPortCaptureRunning) IsPortCaptureRunning;
};

// Loads tonegate.dll from the demo's own directory; false with a message in error when the
// DLL or one of the exports is missing.
bool loadTonegate(Tonegate* api, std::string* error);

}  // namespace demo
