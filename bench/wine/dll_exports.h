// The wine benchmarks call tonegate.dll and simdevice.dll by name, as a client that loads them
// at run time does: loadBeside loads one of them from beside the program, and TG_RESOLVE(module,
// Name) declares `Name` as the export of that name, with the type the header gives it; either
// ends the program (status 2) when the DLL or the export is missing.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

inline HMODULE loadBeside(const char* dll) {
    const HMODULE module = LoadLibraryA(dll);
    if (!module) {
        std::fprintf(stderr, "%s must lie beside this program\n", dll);
        std::exit(2);
    }
    return module;
}

template <class F>
F resolve(HMODULE module, const char* name) {
    auto f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!f) {
        std::fprintf(stderr, "missing export %s\n", name);
        std::exit(2);
    }
    return f;
}

}  // namespace bench

#define TG_RESOLVE(module, name) const auto name = bench::resolve<decltype(&::name)>(module, #name)
