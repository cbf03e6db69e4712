/* client.c: every export of tonegate.dll called as an MSVC-built program calls it, through the
 * import library tonegate.lib, against the simulated device "Package Stepped" (manual clock,
 * stepped here through simdevice.dll's test control). Built with clang's MSVC target and
 * lld-link, without a C runtime: what it needs from Windows is declared below. Prints one line
 * per export, "ok NAME" or "FAIL NAME: ...", and exits with the number of failures. In the
 * 32-bit build it also checks after every call that the caller's stack is where it was (the C
 * calling convention: the caller removes the arguments). It builds with either default calling
 * convention (/Gd, /Gz): what it declares itself names its convention.
 *
 * A new export: one more expectation below, in the calling order.
 */
#include "tonegate.h"

typedef void* HANDLE;
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) HANDLE __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(HANDLE module, const char* name);
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
int _fltused; /* the MSVC ABI's mark of a program that uses floating point; the CRT defines it */

/* The device as the package's tonegate-cli registers it (tests/package/setup-prefix.sh). */
#define DEVICE "Package Stepped"
enum { PERIOD = 128, SAMPLE = 4, OUTPUTS = 3, INPUTS = 2 };
enum { INPUT_LATENCY = 111, OUTPUT_LATENCY = 222 };

static int failures;
static unsigned long stackAtStart;

#if defined(_M_IX86)
#define STACK_POINTER(var) __asm__ __volatile__("movl %%esp, %0" : "=r"(var))
#else
#define STACK_POINTER(var) ((var) = 0)
#endif

static void put(const char* text) {
    unsigned long n = 0, written;
    while (text[n]) ++n;
    WriteFile(GetStdHandle((unsigned long)-11), text, n, &written, 0);
}

static void putInt(long v) { /* 32 bits: no 64-bit division helpers without a CRT */
    char digits[24];
    int n = sizeof digits - 1;
    const int negative = v < 0;
    unsigned long u = negative ? 0ul - (unsigned long)v : (unsigned long)v;
    digits[n] = 0;
    do {
        digits[--n] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative) digits[--n] = '-';
    put(digits + n);
}

/* One result: ok when got is want and the stack is balanced (stack: the caller's stack
 * pointer right after the call). */
static void report(const char* name, long got, long want, unsigned long stack) {
    if (got == want && stack == stackAtStart) {
        put("ok ");
        put(name);
    } else {
        ++failures;
        put("FAIL ");
        put(name);
        put(": got ");
        putInt(got);
        put(", want ");
        putInt(want);
        if (stack != stackAtStart) {
            put("; the call moved the caller's stack by ");
            putInt((long)(stack - stackAtStart));
            put(" bytes");
        }
    }
    put("\n");
}

/* EXPECT(name, call, want): the call returns want. CALLED(name, call): a void export. */
#define EXPECT(name, call, want)                  \
    do {                                          \
        unsigned long stack_;                     \
        const long got_ = (long)(call);         \
        STACK_POINTER(stack_);                    \
        report(name, got_, want, stack_);         \
    } while (0)
#define CALLED(name, call)       \
    do {                         \
        unsigned long stack_;    \
        call;                    \
        STACK_POINTER(stack_);   \
        report(name, 0, 0, stack_); \
    } while (0)

static int textIs(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

static unsigned char toneBytes[2 * PERIOD * SAMPLE];
static unsigned char captured[3 * PERIOD * SAMPLE];
static unsigned char spare[4 * PERIOD * SAMPLE];
enum { HALF = PERIOD / 2 };
static unsigned char queuedA[3 * HALF * SAMPLE], queuedB[3 * HALF * SAMPLE],
    queuedC[3 * HALF * SAMPLE], queuedD[3 * HALF * SAMPLE];

/* The loopback of the device: input 0 carries output 0 one period later. */
static int capturedIsToneAfterOnePeriod(void) {
    for (int i = 0; i < (int)sizeof captured; ++i)
        if (captured[i] != (i < PERIOD * SAMPLE ? 0 : toneBytes[i - PERIOD * SAMPLE])) return 0;
    return 1;
}

/* Gapless capture of 3 periods of spare's bytes into A and C (1.5 periods each), behind one
 * period of loopback delay: A holds the delay and the first half period, C the rest. */
static int queuedCaptureIsFrameExact(void) {
    for (int i = 0; i < (int)sizeof queuedA; ++i)
        if (queuedA[i] != (i < PERIOD * SAMPLE ? 0 : spare[i - PERIOD * SAMPLE])) return 0;
    for (int i = 0; i < (int)sizeof queuedC; ++i)
        if (queuedC[i] != spare[HALF * SAMPLE + i]) return 0;
    return 1;
}

static int findDevice(void) { /* getAsioDriverName of every entry; 1 when DEVICE is one */
    const int32_t count = getAsioDriverCount();
    int found = 0;
    for (int32_t i = 0; i < count; ++i) {
        char name[32];
        if (getAsioDriverName(i, name) == TONEGATE_OK && textIs(name, DEVICE)) found = 1;
    }
    char name[32];
    return found && getAsioDriverName(count, name) == TONEGATE_DRIVER_LIST_NO_ENTRY;
}

void __cdecl start(void) {
    int32_t (__cdecl* step)(int32_t periods) = 0; /* the test control, a C function */
    STACK_POINTER(stackAtStart);
    for (int i = 0; i < (int)sizeof toneBytes; ++i) toneBytes[i] = (unsigned char)(i * 7 + 1);

    /* Driver list. */
    EXPECT("getAsioDriverCount", getAsioDriverCount() >= 1, 1);
    EXPECT("getAsioDriverName", findDevice(), 1);
    EXPECT("loadAsioDriver", loadAsioDriver(DEVICE), 1);

    /* Lifecycle and queries. */
    EXPECT("Initialize", Initialize(), TONEGATE_OK);
    EXPECT("GetOutputChannelCount", GetOutputChannelCount(), OUTPUTS);
    EXPECT("GetInputChannelCount", GetInputChannelCount(), INPUTS);
    EXPECT("GetBufferSizeMin", GetBufferSizeMin(), 32);
    EXPECT("GetBufferSizeMax", GetBufferSizeMax(), 1024);
    EXPECT("GetBufferSizePreferred", GetBufferSizePreferred(), PERIOD);
    EXPECT("SetSampleRate", SetSampleRate(44100.0), TONEGATE_OK);
    EXPECT("GetCurrentSampleRate", GetCurrentSampleRate() == 44100.0, 1);
#if TONEGATE_PROFILE == 64
    EXPECT("GetCurrentSampleRateInt", GetCurrentSampleRateInt(), 44100);
#endif
    EXPECT("ASIOControlPanel", ASIOControlPanel(), TONEGATE_OK);
    TonegateChannelInfo info;
    info.channel = 2;
    info.isInput = 0;
    info.name[0] = 0;
    EXPECT("ASIOGetChannelInfo", ASIOGetChannelInfo(&info) == TONEGATE_OK && info.type == 18 &&
                                     textIs(info.name, "Output 3"), 1);

    /* Prepare, then one play-and-capture round on port 0, stepped period by period. */
    EXPECT("Prepare", Prepare(), TONEGATE_OK);
    EXPECT("GetInputLatency", GetInputLatency(), INPUT_LATENCY);
    EXPECT("GetOutputLatency", GetOutputLatency(), OUTPUT_LATENCY);
    step = (int32_t(__cdecl*)(int32_t))GetProcAddress(GetModuleHandleA("simdevice.dll"),
                                                      "simdevice_step");
    if (!step) {
        put("FAIL simdevice.dll's simdevice_step is not reachable\n");
        ExitProcess(100);
    }
    EXPECT("SetPlayBuffer", SetPlayBuffer(0, 4, 0) == TONEGATE_INVALID_PARAMETER &&
                                SetPlayBuffer(toneBytes, sizeof toneBytes, 0) == TONEGATE_OK, 1);
    EXPECT("SetCaptureBuffer",
           SetCaptureBuffer(captured, sizeof captured, -1) == TONEGATE_INVALID_PARAMETER &&
               SetCaptureBuffer(captured, sizeof captured, 0) == TONEGATE_OK,
           1);
    CALLED("StartCapture", StartCapture());
    CALLED("StartPlayback", StartPlayback());
#if TONEGATE_PROFILE == 64
    EXPECT("IsPlaybackRunning", IsPlaybackRunning(), 1);
#endif
    EXPECT("IsCaptureRunning", IsCaptureRunning(), 1);
    EXPECT("IsPortPlaybackRunning", IsPortPlaybackRunning(0) * 10 + IsPortPlaybackRunning(1), 10);
    EXPECT("IsPortCaptureRunning", IsPortCaptureRunning(0) * 10 + IsPortCaptureRunning(1), 10);
    EXPECT("GetSwitchCount", GetSwitchCount(), 0);
    EXPECT("simdevice_step", step(3), 3);
    EXPECT("GetSwitchCount", GetSwitchCount(), 3);
    EXPECT("port 0 idle after the round", IsPortPlaybackRunning(0) + IsPortCaptureRunning(0), 0);
    EXPECT("the tone came back one period later", capturedIsToneAfterOnePeriod(), 1);

    /* What the device sent in periods 1 and 2 (setup-prefix.sh): latencies changed (to 333, 444
     * from period 1), a reset request, a new rate. */
    EXPECT("GetDriverEvents", GetDriverEvents(),
           TONEGATE_EVENT_LATENCIES_CHANGED | TONEGATE_EVENT_RESET_REQUEST |
               TONEGATE_EVENT_SAMPLE_RATE_CHANGED);
    EXPECT("GetDriverEvents cleared them", GetDriverEvents(), 0);
    EXPECT("GetDriverReportedSampleRate", GetDriverReportedSampleRate() == 96000.0, 1);
    EXPECT("latencies before RefreshLatencies", GetInputLatency() * 1000 + GetOutputLatency(),
           INPUT_LATENCY * 1000 + OUTPUT_LATENCY);
    EXPECT("RefreshLatencies", RefreshLatencies(), TONEGATE_OK);
    EXPECT("latencies after RefreshLatencies", GetInputLatency() * 1000 + GetOutputLatency(),
           333444);

    /* Gapless capture: a queued buffer continues the current one within the period; one queued
     * later than the current one filled counts the frames in between as overrun. */
    int32_t frames = -1;
    for (int i = 0; i < (int)sizeof spare; ++i) spare[i] = (unsigned char)(i * 5 + 3);
    SetPlayBuffer(spare, 3 * PERIOD * SAMPLE, 0);
    SetCaptureBuffer(queuedA, sizeof queuedA, 0);
    EXPECT("QueueCaptureBuffer", QueueCaptureBuffer(queuedB, sizeof queuedB, 0) == TONEGATE_OK &&
                                     QueueCaptureBuffer(queuedC, sizeof queuedC, 0) ==
                                         TONEGATE_CAPTURE_REPLACED &&
                                     QueueCaptureBuffer(0, 4, 0) == TONEGATE_INVALID_PARAMETER, 1);
    StartCapture();
    StartPlayback();
    step(2);
    EXPECT("GetCaptureProgress", GetCaptureProgress(0, &frames) == 1 && frames == HALF &&
                                     GetCaptureProgress(-1, 0) == TONEGATE_INVALID_PARAMETER, 1);
    step(2);
    EXPECT("the queued capture is frame-exact", queuedCaptureIsFrameExact(), 1);
    EXPECT("QueueCaptureBuffer after the port ran out",
           QueueCaptureBuffer(queuedD, sizeof queuedD, 0), TONEGATE_OK);
    StartCapture();
    step(1); /* D continues the port: the period in which nothing was queued is lost */
    EXPECT("GetCaptureOverrun", GetCaptureOverrun(0) == PERIOD &&
                                    GetCaptureOverrun(-1) == TONEGATE_INVALID_PARAMETER, 1);
    StopCapture();

#if TONEGATE_PROFILE == 32
    /* The batch calls: the same round, each direction in one call. */
    BuffEntry play = {toneBytes, sizeof toneBytes, 0}, record = {captured, sizeof captured, 0};
    BuffEntry refused = {toneBytes, sizeof toneBytes, 40};
    EXPECT("CaptureBuff", CaptureBuff(&record, 1), TONEGATE_OK);
    EXPECT("PlayBuff", PlayBuff(&refused, 1) == 40 && PlayBuff(&play, 1) == TONEGATE_OK, 1);
    EXPECT("simdevice_step", step(3), 3);
    EXPECT("the batch round came back one period later", capturedIsToneAfterOnePeriod(), 1);
#endif

    /* Stopping cuts a long hand-over short. */
    SetPlayBuffer(spare, sizeof spare, 1);
    SetCaptureBuffer(spare, sizeof spare, 1);
    StartPlayback();
    StartCapture();
    step(1);
    CALLED("StopPlayback", StopPlayback());
    CALLED("StopCapture", StopCapture());
    EXPECT("stopped", IsCaptureRunning(), 0);
    EXPECT("Finish", Finish(), TONEGATE_OK);
    CALLED("releaseAsioDriver", releaseAsioDriver());
    EXPECT("released", Initialize(), TONEGATE_NOT_PRESENT);

    /* The card: none under wine. */
    EXPECT("IsKvcardInsert", IsKvcardInsert(), 0);
#if TONEGATE_PROFILE == 64
    char text[64];
    EXPECT("GetProductNum", GetProductNum(), 0);
    EXPECT("GetManufacturerName", GetManufacturerName(text, sizeof text), 0);
    EXPECT("GetProductName", GetProductName(text, sizeof text), 0);
    EXPECT("GetProductSerial", GetProductSerial(text, sizeof text), 0);
    EXPECT("GetProductVersion", GetProductVersion(text), 0);
#endif

    put("msvc client: ");
    putInt(failures);
    put(" failed\n");
    ExitProcess((unsigned)failures);
}
