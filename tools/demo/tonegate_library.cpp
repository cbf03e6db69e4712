#include "tonegate_library.h"

#include <windows.h>

namespace demo {
namespace {

std::string besideProgram(const char* file) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    const size_t slash = dir.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + file;
}

}  // namespace

bool loadTonegate(Tonegate* api, std::string* error) {
    const std::string path = besideProgram("tonegate.dll");
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        *error = "cannot load " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    bool complete = true;
    auto find = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
            reinterpret_cast<void*>(GetProcAddress(module, name)));
        if (!fn && complete) {
            *error = path + " does not export " + name;
            complete = false;
        }
    };
#define FIND(name) find(api->name, #name)
    FIND(getAsioDriverCount);
    FIND(getAsioDriverName);
    FIND(loadAsioDriver);
    FIND(releaseAsioDriver);
    FIND(Initialize);
    FIND(Finish);
    FIND(GetInputChannelCount);
    FIND(GetOutputChannelCount);
    FIND(GetBufferSizeMin);
    FIND(GetBufferSizeMax);
    FIND(GetBufferSizePreferred);
    FIND(GetCurrentSampleRate);
    FIND(GetInputLatency);
    FIND(GetOutputLatency);
    FIND(ASIOGetChannelInfo);
    FIND(Prepare);
    FIND(SetPlayBuffer);
    FIND(SetCaptureBuffer);
    FIND(StartPlayback);
    FIND(StartCapture);
    FIND(StopPlayback);
    FIND(StopCapture);
    FIND(IsPortCaptureRunning);
#undef FIND
    return complete;
}

}  // namespace demo
