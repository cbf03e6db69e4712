// Our IASIO declaration speaks the convention that drivers are built with: an IASIO method is
// called as a plain C++ virtual function (thiscall on 32-bit Windows: `this` in ECX, the
// callee pops its arguments) and IUnknown's methods are stdcall. Calling our object through a
// vtable typed with those conventions, as another compiler's host would, proves it.
#include <gtest/gtest.h>

#include <cstring>

#include "host/asio_abi.h"

namespace tg {
namespace {

#if defined(_WIN64)
#define TG_THISCALL
#define TG_STDCALL
#else
#define TG_THISCALL __attribute__((thiscall))
#define TG_STDCALL __attribute__((stdcall))
#endif

class Recorder final : public IASIO {
public:
    int32_t TG_ASIO_STDCALL QueryInterface(const Guid&, void** object) override {
        *object = this;
        return 0;
    }
    uint32_t TG_ASIO_STDCALL AddRef() override { return ++refs; }
    uint32_t TG_ASIO_STDCALL Release() override { return --refs; }
    ASIOBool init(void* sysHandle) override {
        seenThis = this;
        seenHandle = sysHandle;
        return 1;
    }
    void getDriverName(char* name) override { std::strcpy(name, "Recorder"); }
    int32_t getDriverVersion() override { return 7; }
    void getErrorMessage(char* string) override { string[0] = 0; }
    ASIOError start() override { return ASE_OK; }
    ASIOError stop() override { return ASE_OK; }
    ASIOError getChannels(int32_t* in, int32_t* out) override {
        *in = 3;
        *out = 5;
        return ASE_OK;
    }
    ASIOError getLatencies(int32_t*, int32_t*) override { return ASE_OK; }
    ASIOError getBufferSize(int32_t* a, int32_t* b, int32_t* c, int32_t* d) override {
        *a = 1, *b = 2, *c = 3, *d = 4;
        return ASE_OK;
    }
    ASIOError canSampleRate(ASIOSampleRate) override { return ASE_OK; }
    ASIOError getSampleRate(ASIOSampleRate*) override { return ASE_OK; }
    ASIOError setSampleRate(ASIOSampleRate rate) override {
        seenRate = rate;
        return ASE_NoClock;
    }
    ASIOError getClockSources(ASIOClockSource*, int32_t*) override { return ASE_OK; }
    ASIOError setClockSource(int32_t) override { return ASE_OK; }
    ASIOError getSamplePosition(ASIOSamples*, ASIOTimeStamp*) override { return ASE_OK; }
    ASIOError getChannelInfo(ASIOChannelInfo*) override { return ASE_OK; }
    ASIOError createBuffers(ASIOBufferInfo* infos, int32_t count, int32_t size,
                            ASIOCallbacks* callbacks) override {
        seenInfos = infos;
        seenCount = count;
        seenSize = size;
        seenCallbacks = callbacks;
        return ASE_OK;
    }
    ASIOError disposeBuffers() override { return ASE_OK; }
    ASIOError controlPanel() override { return ASE_OK; }
    ASIOError future(int32_t, void*) override { return ASE_SUCCESS; }
    ASIOError outputReady() override { return ASE_OK; }

    uint32_t refs = 1;
    void* seenThis = nullptr;
    void* seenHandle = nullptr;
    double seenRate = 0;
    ASIOBufferInfo* seenInfos = nullptr;
    int32_t seenCount = 0, seenSize = 0;
    ASIOCallbacks* seenCallbacks = nullptr;
};

// The vtable as a foreign host sees it: slot numbers and conventions only.
using AddRefFn = uint32_t(TG_STDCALL*)(void* self);
using InitFn = int32_t(TG_THISCALL*)(void* self, void* sysHandle);
using GetChannelsFn = int32_t(TG_THISCALL*)(void* self, int32_t* in, int32_t* out);
using GetBufferSizeFn = int32_t(TG_THISCALL*)(void* self, int32_t*, int32_t*, int32_t*, int32_t*);
using SetSampleRateFn = int32_t(TG_THISCALL*)(void* self, double rate);
using CreateBuffersFn = int32_t(TG_THISCALL*)(void* self, ASIOBufferInfo*, int32_t, int32_t,
                                              ASIOCallbacks*);

template <class F>
F slot(void* object, int index) {
    void** vtable = *static_cast<void***>(object);
    return reinterpret_cast<F>(vtable[index]);
}

TEST(AsioAbi, MethodsAnswerThroughAForeignHostsVtable) {
    Recorder r;
    void* self = static_cast<IASIO*>(&r);
    // Called many times in a row: a convention that leaves the stack unbalanced crashes here.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(slot<AddRefFn>(self, 1)(self), uint32_t(2 + i));
        ASSERT_EQ(slot<InitFn>(self, 3)(self, &r.refs), 1);
        int32_t in = 0, out = 0;
        ASSERT_EQ(slot<GetChannelsFn>(self, 9)(self, &in, &out), ASE_OK);
        ASSERT_EQ(in * 10 + out, 35);
        int32_t a = 0, b = 0, c = 0, d = 0;
        ASSERT_EQ(slot<GetBufferSizeFn>(self, 11)(self, &a, &b, &c, &d), ASE_OK);
        ASSERT_EQ(a * 1000 + b * 100 + c * 10 + d, 1234);
        ASSERT_EQ(slot<SetSampleRateFn>(self, 14)(self, 44100.5), ASE_NoClock);
        ASIOBufferInfo infos[2];
        ASIOCallbacks callbacks;
        ASSERT_EQ(slot<CreateBuffersFn>(self, 19)(self, infos, 2, 256, &callbacks), ASE_OK);
        ASSERT_EQ(r.seenInfos, infos);
        ASSERT_EQ(r.seenCount, 2);
        ASSERT_EQ(r.seenSize, 256);
        ASSERT_EQ(r.seenCallbacks, &callbacks);
    }
    EXPECT_EQ(r.seenThis, self);
    EXPECT_EQ(r.seenHandle, &r.refs);
    EXPECT_EQ(r.seenRate, 44100.5);
}

}  // namespace
}  // namespace tg
