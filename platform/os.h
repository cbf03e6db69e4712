// The OS seam: one function per platform call the library makes, with the semantics of the
// call it stands for and no logic of its own. os_win32.cpp maps each to Windows; sim/ is an
// in-memory machine for the native builds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/asio_abi.h"

namespace tg::os {

using Handle = void*;  // HANDLE, HDEVINFO
using RegKey = void*;  // HKEY

inline Handle invalidHandle() { return reinterpret_cast<Handle>(static_cast<intptr_t>(-1)); }

enum class RegRoot { LocalMachine, ClassesRoot };

// Registry, read only (RegOpenKeyExA with KEY_READ, RegEnumKeyA, RegQueryValueExA,
// RegCloseKey). Results are Windows error codes: 0 is success. Names compare without case.
long regOpenKey(RegRoot root, const char* subKey, RegKey* key);
long regOpenSubKey(RegKey parent, const char* subKey, RegKey* key);
long regEnumKey(RegKey key, uint32_t index, char* name, uint32_t nameSize);
// Reads a text value; a null or empty name reads the key's default value. size is in bytes,
// in: room at data, out: bytes stored including the NUL.
long regQueryValue(RegKey key, const char* valueName, char* data, uint32_t* size);
void regCloseKey(RegKey key);

// COM: CoInitialize(nullptr) and CoCreateInstance(..., CLSCTX_INPROC_SERVER, ...).
long coInitialize();
long coCreateInstance(const Guid& clsid, const Guid& iid, void** object);

// Process heap (HeapAlloc / HeapFree on GetProcessHeap()).
void* heapAlloc(size_t size);
void heapFree(void* block);

// SetupAPI.
constexpr uint32_t DIGCF_PRESENT = 0x02;
constexpr uint32_t DIGCF_DEVICEINTERFACE = 0x10;

struct SpDeviceInterfaceData {  // SP_DEVICE_INTERFACE_DATA
    uint32_t cbSize;
    Guid interfaceClassGuid;
    uint32_t flags;
    uintptr_t reserved;
};
static_assert(sizeof(SpDeviceInterfaceData) == (sizeof(void*) == 8 ? 32 : 28));

Handle setupDiGetClassDevs(const Guid* classGuid, const char* enumerator, void* parentWindow,
                           uint32_t flags);
bool setupDiEnumDeviceInterfaces(Handle set, void* deviceInfoData, const Guid* classGuid,
                                 uint32_t memberIndex, SpDeviceInterfaceData* interfaceData);
// detail points at an SP_DEVICE_INTERFACE_DETAIL_DATA_A: cbSize (uint32) then DevicePath.
bool setupDiGetDeviceInterfaceDetail(Handle set, SpDeviceInterfaceData* interfaceData,
                                     void* detail, uint32_t detailSize, uint32_t* requiredSize,
                                     void* deviceInfoData);
bool setupDiDestroyDeviceInfoList(Handle set);

// Kernel.
constexpr uint32_t GENERIC_WRITE = 0x40000000;
constexpr uint32_t FILE_SHARE_WRITE = 0x2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t GPTR = 0x40;

Handle createFile(const char* path, uint32_t access, uint32_t shareMode, uint32_t disposition,
                  uint32_t flagsAndAttributes);
bool deviceIoControl(Handle device, uint32_t code, void* in, uint32_t inSize, void* out,
                     uint32_t outSize, uint32_t* bytesReturned);
bool closeHandle(Handle handle);
uint32_t getLastError();
void* globalAlloc(uint32_t flags, size_t size);
void globalFree(void* block);

// A thread of the library's own (CreateThread at THREAD_PRIORITY_LOWEST) running body(context).
// It holds a reference to the library's module from before it starts until it has ended
// (GetModuleHandleExW, FreeLibraryAndExitThread), so the library is never unmapped under it.
// Null when it cannot start.
Handle startThread(void (*body)(void*), void* context);
// Waits until the thread has ended (WaitForSingleObject) and closes its handle.
void joinThread(Handle thread);
void sleepMilliseconds(uint32_t milliseconds);  // Sleep
void yieldThread();                             // SwitchToThread

}  // namespace tg::os
