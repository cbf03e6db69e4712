// The OS seam on Windows: each function is the real call.
#include "platform/os.h"

#include <windows.h>
#include <objbase.h>
#include <setupapi.h>

namespace tg::os {
namespace {
HKEY rootKey(RegRoot root) {
    return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CLASSES_ROOT;
}
}  // namespace

long regOpenKey(RegRoot root, const char* subKey, RegKey* key) {
    return RegOpenKeyExA(rootKey(root), subKey, 0, KEY_READ, reinterpret_cast<HKEY*>(key));
}
long regOpenSubKey(RegKey parent, const char* subKey, RegKey* key) {
    return RegOpenKeyExA(static_cast<HKEY>(parent), subKey, 0, KEY_READ,
                         reinterpret_cast<HKEY*>(key));
}
long regEnumKey(RegKey key, uint32_t index, char* name, uint32_t nameSize) {
    return RegEnumKeyA(static_cast<HKEY>(key), index, name, nameSize);
}
long regQueryValue(RegKey key, const char* valueName, char* data, uint32_t* size) {
    DWORD bytes = *size;
    const LONG rc = RegQueryValueExA(static_cast<HKEY>(key), valueName, nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(data), &bytes);
    *size = bytes;
    return rc;
}
void regCloseKey(RegKey key) { RegCloseKey(static_cast<HKEY>(key)); }

long coInitialize() { return CoInitialize(nullptr); }
long coCreateInstance(const Guid& clsid, const Guid& iid, void** object) {
    return CoCreateInstance(reinterpret_cast<const CLSID&>(clsid), nullptr, CLSCTX_INPROC_SERVER,
                            reinterpret_cast<const IID&>(iid), object);
}

void* heapAlloc(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }
void heapFree(void* block) { HeapFree(GetProcessHeap(), 0, block); }

namespace {
struct ThreadStart {
    void (*body)(void*);
    void* context;
    HMODULE module;
};

// Ends inside kernel32: the module's reference goes in the same call that ends the thread, so
// no instruction of the library runs after the library may have been unloaded.
DWORD WINAPI threadMain(void* start) {
    const ThreadStart s = *static_cast<ThreadStart*>(start);
    HeapFree(GetProcessHeap(), 0, start);
    s.body(s.context);
    FreeLibraryAndExitThread(s.module, 0);
}
}  // namespace

Handle startThread(void (*body)(void*), void* context) {
    auto* start = static_cast<ThreadStart*>(HeapAlloc(GetProcessHeap(), 0, sizeof(ThreadStart)));
    if (!start) return nullptr;
    *start = {body, context, nullptr};
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&threadMain), &start->module)) {
        HeapFree(GetProcessHeap(), 0, start);
        return nullptr;
    }
    const HMODULE module = start->module;
    HANDLE thread = CreateThread(nullptr, 0, threadMain, start, 0, nullptr);
    if (!thread) {
        FreeLibrary(module);
        HeapFree(GetProcessHeap(), 0, start);
        return nullptr;
    }
    SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
    return thread;
}

void joinThread(Handle thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }
void yieldThread() { SwitchToThread(); }

Handle setupDiGetClassDevs(const Guid* classGuid, const char* enumerator, void* parentWindow,
                           uint32_t flags) {
    return SetupDiGetClassDevsA(reinterpret_cast<const GUID*>(classGuid), enumerator,
                                static_cast<HWND>(parentWindow), flags);
}
bool setupDiEnumDeviceInterfaces(Handle set, void* deviceInfoData, const Guid* classGuid,
                                 uint32_t memberIndex, SpDeviceInterfaceData* interfaceData) {
    return SetupDiEnumDeviceInterfaces(set, static_cast<PSP_DEVINFO_DATA>(deviceInfoData),
                                       reinterpret_cast<const GUID*>(classGuid), memberIndex,
                                       reinterpret_cast<PSP_DEVICE_INTERFACE_DATA>(interfaceData));
}
bool setupDiGetDeviceInterfaceDetail(Handle set, SpDeviceInterfaceData* interfaceData,
                                     void* detail, uint32_t detailSize, uint32_t* requiredSize,
                                     void* deviceInfoData) {
    DWORD required = 0;
    const BOOL ok = SetupDiGetDeviceInterfaceDetailA(
        set, reinterpret_cast<PSP_DEVICE_INTERFACE_DATA>(interfaceData),
        static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(detail), detailSize, &required,
        static_cast<PSP_DEVINFO_DATA>(deviceInfoData));
    if (requiredSize) *requiredSize = required;
    return ok;
}
bool setupDiDestroyDeviceInfoList(Handle set) { return SetupDiDestroyDeviceInfoList(set); }

Handle createFile(const char* path, uint32_t access, uint32_t shareMode, uint32_t disposition,
                  uint32_t flagsAndAttributes) {
    return CreateFileA(path, access, shareMode, nullptr, disposition, flagsAndAttributes, nullptr);
}
bool deviceIoControl(Handle device, uint32_t code, void* in, uint32_t inSize, void* out,
                     uint32_t outSize, uint32_t* bytesReturned) {
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(device, code, in, inSize, out, outSize, &returned, nullptr);
    if (bytesReturned) *bytesReturned = returned;
    return ok;
}
bool closeHandle(Handle handle) { return CloseHandle(handle); }
uint32_t getLastError() { return GetLastError(); }
void* globalAlloc(uint32_t flags, size_t size) { return GlobalAlloc(flags, size); }
void globalFree(void* block) { GlobalFree(block); }

}  // namespace tg::os
