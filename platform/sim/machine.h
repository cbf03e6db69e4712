// The simulated machine behind the OS seam in native builds: a registry, COM classes, the
// process heap and (usb_machine.h) SetupAPI and the USB hubs, with call counters and fault
// injection. Tests set it up; the library cannot tell it from Windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/os.h"

namespace tg::sim {

enum class Call {
    RegOpenKey,
    RegEnumKey,
    RegQueryValue,
    CoInitialize,
    CoCreateInstance,
    HeapAlloc,
    HeapFree,
    SetupDiGetClassDevs,
    SetupDiEnumDeviceInterfaces,
    SetupDiGetDeviceInterfaceDetail,
    SetupDiDestroyDeviceInfoList,
    CreateFile,
    DeviceIoControl,
    CloseHandle,
    GlobalAlloc,
    GlobalFree,
    kCount
};

// An empty machine: no keys, no classes, no USB devices, no faults, every counter 0.
void reset();

int callCount(Call call);
// The next `times` calls of `call`, after `skip` successful ones, fail as Windows fails them
// (allocations return null, the registry ERROR_ACCESS_DENIED, COM E_OUTOFMEMORY...).
void failCalls(Call call, int skip = 0, int times = 1);
// Runs `action` once, at the start of the next call of `call` (on the calling thread, before
// the call does its work): a test's way to make something happen at a given point of a call.
void onNextCall(Call call, std::function<void()> action);
bool takeFault(Call call);  // used by the machine itself: counts the call, tells if it fails

// Registry. Paths use backslashes; key and value names compare without regard to case.
// An empty value name is the key's default value.
void setValue(os::RegRoot root, const std::string& keyPath, const std::string& name,
              const std::string& text);
void denyOpen(os::RegRoot root, const std::string& keyPath);  // exists, refuses to open
bool readValue(os::RegRoot root, const std::string& keyPath, const std::string& name,
               std::string* text);
int openKeyHandles();

// COM. A class is creatable when HKCR\CLSID\{...}\InprocServer32 has a default value and a
// factory stands for the server DLL. COM must be initialised on the calling thread.
using ClassFactory = std::function<long(const Guid& iid, void** object)>;
void registerClass(const Guid& clsid, ClassFactory factory);
bool comInitializedOnThisThread();
std::string guidText(const Guid& guid);  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"

// Process heap.
long liveHeapBlocks();

// Threads of the library's own (os::startThread) that have not been joined.
int liveLibraryThreads();

}  // namespace tg::sim
