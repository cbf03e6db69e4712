// The native library freshly loaded, as a client loads it: dlopen'ed for one test and closed
// after it, so its state (the driver list above all) starts from nothing. The simulated
// machine is a library of its own, shared with the test.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tonegate.h"

namespace tg::test {

class FreshLibrary {
    void* handle_;

public:
    FreshLibrary() : handle_(dlopen(TG_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(handle_, nullptr) << dlerror();
    }
    // Unloading tears nothing down, so the loaded driver is released first, as a client
    // leaving would; the driver list stays allocated for good, as in a process.
    ~FreshLibrary() {
        if (!handle_) return;
        releaseAsioDriver();
        dlclose(handle_);
    }
    FreshLibrary(const FreshLibrary&) = delete;
    FreshLibrary& operator=(const FreshLibrary&) = delete;

    template <class F>
    F fn(const char* name) const {
        void* symbol = dlsym(handle_, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<F>(symbol);
    }

#define TG_EXPORT(name) decltype(&::name) name = fn<decltype(&::name)>(#name)
    TG_EXPORT(getAsioDriverCount);
    TG_EXPORT(getAsioDriverName);
    TG_EXPORT(loadAsioDriver);
    TG_EXPORT(releaseAsioDriver);
    TG_EXPORT(Initialize);
    TG_EXPORT(GetOutputChannelCount);
    TG_EXPORT(IsKvcardInsert);
#undef TG_EXPORT
};

}  // namespace tg::test
