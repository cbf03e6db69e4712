/* play_and_capture.c: the whole calling order of tonegate.dll in one program.
 *
 * Plays a quarter second of a 1 kHz tone on output 0 of an ASIO driver while recording input
 * 0, then reports where the tone arrived in the recording. With a loopback (a cable from
 * output 0 to input 0, or a driver that loops back) that is the round trip in frames.
 *
 * In the release package's folder, with mingw-w64 (i686-w64-mingw32-gcc and x86 for 32-bit; or
 * CMakeLists.txt here, or pkg-config), then with the DLL beside the program:
 *   x86_64-w64-mingw32-gcc -I include examples/c/play_and_capture.c -L x64 -ltonegate -o play_and_capture.exe
 *   copy x64\tonegate.dll .
 *   play_and_capture.exe "Tonegate Loopback"
 *
 * The tone is written in Int32LSB, Int16LSB or Float32LSB, whichever output 0 uses; any other
 * sample type is refused here (tonegate-cli converts every type).
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tonegate.h"

enum { INT16LSB = 16, INT32LSB = 18, FLOAT32LSB = 19 };

static int sampleBytes(int32_t type) {
    return type == INT16LSB ? 2 : (type == INT32LSB || type == FLOAT32LSB) ? 4 : 0;
}

static void writeSample(uint8_t* p, int32_t type, double x) {
    if (type == INT16LSB) {
        int16_t v = (int16_t)(x * 32767);
        memcpy(p, &v, 2);
    } else if (type == INT32LSB) {
        int32_t v = (int32_t)(x * 2147483647.0);
        memcpy(p, &v, 4);
    } else {
        float v = (float)x;
        memcpy(p, &v, 4);
    }
}

static double readSample(const uint8_t* p, int32_t type) {
    if (type == INT16LSB) {
        int16_t v;
        memcpy(&v, p, 2);
        return v / 32768.0;
    }
    if (type == INT32LSB) {
        int32_t v;
        memcpy(&v, p, 4);
        return v / 2147483648.0;
    }
    float v;
    memcpy(&v, p, 4);
    return v;
}

int main(int argc, char** argv) {
    const char* wanted = argc > 1 ? argv[1] : "Tonegate Loopback";

    /* 1. List the drivers and load one by name (names come in a 32-byte form). */
    int32_t count = getAsioDriverCount();
    for (int32_t i = 0; i < count; ++i) {
        char name[32];
        if (getAsioDriverName(i, name) == TONEGATE_OK) printf("driver %d: %s\n", i, name);
    }
    if (!loadAsioDriver(wanted)) {
        fprintf(stderr, "cannot load \"%s\"\n", wanted);
        return 1;
    }

    /* 2. Initialise: channel counts, buffer sizes and rate are then known. */
    int32_t result = Initialize();
    if (result != TONEGATE_OK) {
        fprintf(stderr, "Initialize failed: %d\n", result);
        releaseAsioDriver();
        return 1;
    }
    if (GetOutputChannelCount() < 1 || GetInputChannelCount() < 1) {
        fprintf(stderr, "the driver needs an output and an input\n");
        releaseAsioDriver();
        return 1;
    }
    TonegateChannelInfo out = {0}, in = {0};
    out.channel = 0, out.isInput = 0;
    in.channel = 0, in.isInput = 1;
    ASIOGetChannelInfo(&out);
    ASIOGetChannelInfo(&in);
    if (!sampleBytes(out.type) || !sampleBytes(in.type)) {
        fprintf(stderr, "sample types %d / %d are not handled by this example\n", out.type, in.type);
        releaseAsioDriver();
        return 1;
    }

    /* 3. Prepare: buffers for every channel, driver started. Ports take data from now on. */
    result = Prepare();
    if (result != TONEGATE_OK) {
        fprintf(stderr, "Prepare failed: %d\n", result);
        Finish();
        releaseAsioDriver();
        return 1;
    }
    const double rate = GetCurrentSampleRate();
    const int32_t toneFrames = (int32_t)(rate / 4);
    const int32_t captureFrames = toneFrames + (int32_t)rate / 2;

    /* 4. Hand over the data (one channel per port, in the driver's format), then start. */
    const int outBytes = sampleBytes(out.type), inBytes = sampleBytes(in.type);
    uint8_t* tone = malloc((size_t)toneFrames * outBytes);
    uint8_t* recording = malloc((size_t)captureFrames * inBytes);
    for (int32_t n = 0; n < toneFrames; ++n)
        writeSample(tone + n * outBytes, out.type, 0.5 * sin(2 * 3.14159265358979 * 1000 * n / rate));
    result = tone && recording ? SetPlayBuffer(tone, toneFrames * outBytes, 0) /* copied */
                               : TONEGATE_NO_MEMORY;
    if (result == TONEGATE_OK) result = SetCaptureBuffer(recording, captureFrames * inBytes, 0);
    if (result != TONEGATE_OK) {
        /* Whatever was armed stays armed until Finish (a stop before any start changes
         * nothing): Finish disarms it, and the buffers go only once their ports answer 0. */
        fprintf(stderr, "hand-over failed: %d\n", result);
        Finish();
        releaseAsioDriver();
        free(tone);
        if (!IsPortCaptureRunning(0)) free(recording);
        return 1;
    }
    StartCapture();
    StartPlayback();

    /* 5. Poll from this one thread until both ports have finished on their own. */
    while (IsPortPlaybackRunning(0) || IsPortCaptureRunning(0)) Sleep(5);

    /* 6. Stop the driver, dispose of its buffers, release it. A capture buffer is freed only
     * once its port answers 0: a driver thread stuck inside a switch may still write it. */
    result = Finish();
    releaseAsioDriver();
    if (IsPortCaptureRunning(0)) {
        fprintf(stderr, "the driver's thread is stuck (Finish: %d); the recording is kept\n",
                result);
        free(tone);
        return 1;
    }

    int32_t first = -1;
    double peak = 0;
    for (int32_t n = 0; n < captureFrames; ++n) {
        double x = fabs(readSample(recording + n * inBytes, in.type));
        if (x > 0.01 && first < 0) first = n;
        if (x > peak) peak = x;
    }
    printf("played %d frames at %.0f Hz; recorded %d frames, peak %.3f\n", toneFrames, rate,
           captureFrames, peak);
    if (first < 0)
        printf("no tone came back\n");
    else
        printf("first sound at frame %d (%.2f ms)\n", first, 1000.0 * first / rate);
    free(tone);
    free(recording);
    return first < 0;
}
