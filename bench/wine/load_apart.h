// Keeps this program's load on a CPU of its own, apart from the driver's thread: left to
// itself, the scheduler sometimes runs the load and the driver's thread on one CPU, where the
// load is never at work while the switch runs and the switch reads bytes from its own caches.
// As the native benchmark places its threads (two_cpus.h): the calling thread keeps to the
// second CPU the process may run on, and every other thread of the process there is now (the
// device's driver thread, the library's own) to the first.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

namespace bench {

// False when the process may run on one CPU only, or a thread could not be moved.
inline bool keepLoadApart() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return false;
    const DWORD_PTR driver = process & (~process + 1);  // the first CPU of the mask
    const DWORD_PTR load = (process & ~driver) & (~(process & ~driver) + 1);  // the second
    if (!load) return false;
    if (!SetThreadAffinityMask(GetCurrentThread(), load)) return false;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    bool moved = true;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() ||
            entry.th32ThreadID == GetCurrentThreadId())
            continue;
        const HANDLE thread =
            OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread || !SetThreadAffinityMask(thread, driver)) moved = false;
        if (thread) CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return moved;
}

}  // namespace bench
