#include "driver/library.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace cli {
namespace {

// Sets fn to the export name, or null; a missing required export is named in missing.
template <typename Fn>
void resolve(HMODULE module, const char* name, Fn& fn, bool required, std::string& missing) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!fn && required && missing.empty()) missing = name;
}

bool listed(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The bitness of a Windows image file from its PE header's machine field; 0 when the file is
// no Windows image.
int imageBits(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    IMAGE_DOS_HEADER dos = {};
    DWORD signature = 0;
    IMAGE_FILE_HEADER header = {};
    const bool read = std::fread(&dos, sizeof dos, 1, f) == 1 && dos.e_magic == IMAGE_DOS_SIGNATURE &&
                      std::fseek(f, dos.e_lfanew, SEEK_SET) == 0 && std::fread(&signature, 4, 1, f) == 1 &&
                      signature == IMAGE_NT_SIGNATURE && std::fread(&header, sizeof header, 1, f) == 1;
    std::fclose(f);
    if (!read) return 0;
    if (header.Machine == IMAGE_FILE_MACHINE_I386) return 32;
    return header.Machine == IMAGE_FILE_MACHINE_AMD64 ? 64 : 0;
}

// Why LoadLibrary refused an image, from what its file holds.
std::string badImage(const std::string& path) {
    const int bits = imageBits(path);
    if (bits == 0) return ": not a Windows DLL";
    if (bits != int(sizeof(void*) * 8)) return ": a DLL of the other bitness";
    return "";
}

}  // namespace

std::string Library::path() const {
    char path[MAX_PATH * 4] = {};
    const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module_), path, sizeof path);
    return std::string(path, n < sizeof path ? n : 0);
}

std::string Library::version() const {
    const std::string file = path();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    if (size == 0) return "";
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(file.c_str(), 0, size, data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof *info)
        return "";
    const DWORD ms = info->dwFileVersionMS, ls = info->dwFileVersionLS;
    return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." + std::to_string(HIWORD(ls));
}

int Library::bits() const {
    const auto* base = static_cast<const uint8_t*>(module_);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->FileHeader.Machine == IMAGE_FILE_MACHINE_I386 ? 32 : 64;
}

const char* toolVersion() { return TONEGATE_CLI_VERSION; }

Library::~Library() {
    if (module_) FreeLibrary(static_cast<HMODULE>(module_));
}

bool Library::load(const std::string& path, const std::vector<std::string>& without, std::string& error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        DWORD code = GetLastError();
        error = "cannot load " + path + " (Windows error " + std::to_string(code) +
                (code == ERROR_BAD_EXE_FORMAT ? badImage(path)
                 : code == ERROR_MOD_NOT_FOUND ? ": no such file, or a DLL it needs is missing"
                                               : "") +
                ")";
        return false;
    }
    module_ = module;
    std::string missing;
    TonegateApi& a = api_;
#define RESOLVE_REQUIRED(name) resolve(module, #name, a.name, true, missing)
#define RESOLVE_OPTIONAL(name) \
    if (!listed(without, #name)) resolve(module, #name, a.name, false, missing)
    RESOLVE_REQUIRED(getAsioDriverCount); RESOLVE_REQUIRED(getAsioDriverName); RESOLVE_REQUIRED(loadAsioDriver);
    RESOLVE_REQUIRED(releaseAsioDriver); RESOLVE_REQUIRED(Initialize); RESOLVE_REQUIRED(SetSampleRate); RESOLVE_REQUIRED(Finish);
    RESOLVE_REQUIRED(GetInputChannelCount); RESOLVE_REQUIRED(GetOutputChannelCount); RESOLVE_REQUIRED(GetBufferSizeMin);
    RESOLVE_REQUIRED(GetBufferSizeMax); RESOLVE_REQUIRED(GetBufferSizePreferred); RESOLVE_REQUIRED(GetCurrentSampleRate);
    RESOLVE_REQUIRED(GetInputLatency); RESOLVE_REQUIRED(GetOutputLatency); RESOLVE_REQUIRED(ASIOControlPanel);
    RESOLVE_REQUIRED(ASIOGetChannelInfo);
    RESOLVE_REQUIRED(Prepare); RESOLVE_REQUIRED(SetPlayBuffer); RESOLVE_REQUIRED(SetCaptureBuffer); RESOLVE_REQUIRED(StartPlayback);
    RESOLVE_REQUIRED(StartCapture); RESOLVE_REQUIRED(StopPlayback); RESOLVE_REQUIRED(StopCapture);
    RESOLVE_REQUIRED(IsCaptureRunning);
    RESOLVE_REQUIRED(IsPortPlaybackRunning); RESOLVE_REQUIRED(IsPortCaptureRunning); RESOLVE_REQUIRED(IsKvcardInsert);
    RESOLVE_OPTIONAL(GetProductNum); RESOLVE_OPTIONAL(GetManufacturerName); RESOLVE_OPTIONAL(GetProductName);
    RESOLVE_OPTIONAL(GetProductSerial); RESOLVE_OPTIONAL(GetProductVersion);
    RESOLVE_OPTIONAL(GetDriverEvents); RESOLVE_OPTIONAL(GetDriverReportedSampleRate);
    RESOLVE_OPTIONAL(GetSwitchCount); RESOLVE_OPTIONAL(RefreshLatencies);
    RESOLVE_OPTIONAL(QueueCaptureBuffer); RESOLVE_OPTIONAL(GetCaptureProgress);
    RESOLVE_OPTIONAL(GetCaptureOverrun);
#undef RESOLVE_REQUIRED
#undef RESOLVE_OPTIONAL
    if (!missing.empty()) {
        error = path + " does not export " + missing;
        return false;
    }
    return true;
}

std::string defaultLibraryPath() {
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string exe(buffer, n);
    size_t slash = exe.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + "tonegate.dll";
}

}  // namespace cli
