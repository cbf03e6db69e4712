/* tonegate: a flat C interface to one ASIO driver and to the maker's USB sound card.
 *
 * Two builds: tonegate.dll for 64-bit hosts (64 ports per direction) and for 32-bit hosts
 * (32 ports per direction). Exports marked [64-bit] or [32-bit] exist only in that build.
 * Every export has C linkage and the C calling convention; booleans are one byte (1 or 0).
 * The library keeps all state itself: one process drives at most one ASIO driver through it.
 */
#ifndef TONEGATE_H
#define TONEGATE_H

#include <stdint.h>

#ifndef TONEGATE_PROFILE
#if defined(_WIN32) && !defined(_WIN64)
#define TONEGATE_PROFILE 32
#else
#define TONEGATE_PROFILE 64
#endif
#endif

#if defined(_WIN32)
#define TONEGATE_CALL __cdecl
#else
#define TONEGATE_CALL
#endif

#if defined(TONEGATE_BUILDING) && !defined(_WIN32)
#define TONEGATE_API __attribute__((visibility("default")))
#else
#define TONEGATE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char TonegateBool;

/* Result codes. Driver codes pass through unchanged. */
enum {
    TONEGATE_OK = 0,
    TONEGATE_NOT_PRESENT = -1000,       /* no driver loaded (ASE_NotPresent) */
    TONEGATE_INVALID_PARAMETER = -998,  /* ASE_InvalidParameter */
    /* ASE_NoMemory: SetPlayBuffer (a PlayBuff entry) could not allocate its copy; the port is
     * as before the call, and a copy queued behind the current one stays queued. */
    TONEGATE_NO_MEMORY = -994,
    /* ASE_HWMalfunction from the library itself: the driver's thread stayed inside a buffer
     * switch past the wait's bound (a few periods, at least 250 ms). From Finish: ASIOStop was
     * called, the driver's buffers were not disposed of and the ports were not reset, and the
     * memory they hold is left allocated for good rather than freed under the driver's thread;
     * call Finish again once the driver has come back. From Prepare: nothing was set up. From
     * SetPlayBuffer, SetCaptureBuffer and QueueCaptureBuffer: nothing was handed over and the
     * port is exactly as before the call; from CaptureBuff and PlayBuff, so is the refused
     * entry's port (the entries before it stay handed over). */
    TONEGATE_DRIVER_STUCK = -999,
    TONEGATE_DRIVER_LIST_NULL_BUFFER = -5001,
    TONEGATE_DRIVER_LIST_NO_ENTRY = -5003
};

/* The ASIO channel record (same layout as ASIOChannelInfo). Set channel and isInput;
 * the call fills isActive, channelGroup, type (an ASIO sample type) and name. */
#pragma pack(push, 4)
typedef struct TonegateChannelInfo {
    int32_t channel;
    int32_t isInput;
    int32_t isActive;
    int32_t channelGroup;
    int32_t type;
    char name[32];
} TonegateChannelInfo;
#pragma pack(pop)

/* Driver list. Names are reported and matched in a 32-byte form: names of 32 bytes or more
 * appear as their first 28 bytes followed by "...". */
TONEGATE_API int32_t TONEGATE_CALL getAsioDriverCount(void);
TONEGATE_API int32_t TONEGATE_CALL getAsioDriverName(int32_t index, char* name /* >= 32 bytes */);
TONEGATE_API TonegateBool TONEGATE_CALL loadAsioDriver(const char* name);
TONEGATE_API void TONEGATE_CALL releaseAsioDriver(void);

/* Host lifecycle and queries. The queries never reach the driver. Finish returns
 * TONEGATE_DRIVER_STUCK when the driver's thread does not leave a buffer switch. */
TONEGATE_API int32_t TONEGATE_CALL Initialize(void);
TONEGATE_API int32_t TONEGATE_CALL SetSampleRate(double rate);
TONEGATE_API int32_t TONEGATE_CALL Finish(void);
TONEGATE_API int32_t TONEGATE_CALL GetInputChannelCount(void);
TONEGATE_API int32_t TONEGATE_CALL GetOutputChannelCount(void);
TONEGATE_API int32_t TONEGATE_CALL GetBufferSizeMin(void);
TONEGATE_API int32_t TONEGATE_CALL GetBufferSizeMax(void);
TONEGATE_API int32_t TONEGATE_CALL GetBufferSizePreferred(void);
TONEGATE_API double TONEGATE_CALL GetCurrentSampleRate(void);
TONEGATE_API int32_t TONEGATE_CALL GetInputLatency(void);
TONEGATE_API int32_t TONEGATE_CALL GetOutputLatency(void);
TONEGATE_API int32_t TONEGATE_CALL ASIOControlPanel(void);
TONEGATE_API int32_t TONEGATE_CALL ASIOGetChannelInfo(TonegateChannelInfo* info);
#if TONEGATE_PROFILE == 64
TONEGATE_API int32_t TONEGATE_CALL GetCurrentSampleRateInt(void); /* [64-bit] */
#endif

/* Stream preparation: creates the driver buffers for every channel and starts the driver. Once
 * the driver has started, the latencies are read again (a driver may know them only while it
 * runs); when they differ from the ones read before the start, TONEGATE_EVENT_LATENCIES_CHANGED
 * is noted. Call Finish before the library is unloaded (FreeLibrary): unloading tears nothing
 * down, and a driver still running would call into the unloaded library. */
TONEGATE_API int32_t TONEGATE_CALL Prepare(void);

/* What the driver said, and how far the stream has got, by polling.
 * GetDriverEvents returns the TONEGATE_EVENT_* bits noted since its last call and clears them.
 * A reset request asks for Finish, Initialize and Prepare again; "latencies changed" for
 * RefreshLatencies; the rate the driver reported last is GetDriverReportedSampleRate (0 before
 * any report), while GetCurrentSampleRate keeps the rate Initialize or SetSampleRate read. */
enum {
    TONEGATE_EVENT_RESET_REQUEST = 0x01,         /* kAsioResetRequest */
    TONEGATE_EVENT_RESYNC_REQUEST = 0x02,        /* kAsioResyncRequest */
    TONEGATE_EVENT_LATENCIES_CHANGED = 0x04,     /* kAsioLatenciesChanged */
    TONEGATE_EVENT_BUFFER_SIZE_CHANGE = 0x08,    /* kAsioBufferSizeChange */
    TONEGATE_EVENT_SAMPLE_RATE_CHANGED = 0x10,   /* sampleRateDidChange */
    TONEGATE_EVENT_OVERLOAD = 0x20,              /* kAsioOverload */
    TONEGATE_EVENT_SWITCH_WITHOUT_STREAM = 0x40  /* a buffer switch while no stream was prepared */
};
TONEGATE_API int32_t TONEGATE_CALL GetDriverEvents(void);
TONEGATE_API double TONEGATE_CALL GetDriverReportedSampleRate(void);
/* Buffer switches completed since the last Prepare: each one moved every running port on by one
 * period of GetBufferSizePreferred frames. */
TONEGATE_API int64_t TONEGATE_CALL GetSwitchCount(void);
/* Reads the driver's latencies again into GetInputLatency / GetOutputLatency (kept as they
 * were when the driver fails); returns the driver's result. */
TONEGATE_API int32_t TONEGATE_CALL RefreshLatencies(void);

/* Ports: one per channel and direction, raw bytes in the driver's own sample format.
 * SetPlayBuffer and SetCaptureBuffer answer a null pointer, a negative length or a port out of
 * range (SetCaptureBuffer also a port whose channel has no sample width) with
 * TONEGATE_INVALID_PARAMETER and change nothing. SetPlayBuffer plays its `length`
 * bytes byte for byte: a length that is not a whole number of samples leaves the last sample
 * short, and the rest of that sample is silence (zero bytes) when nothing follows, while a
 * copy queued behind it continues at the very next byte, so that every sample of it is shifted
 * by the missing bytes. Hand over whole samples.
 * A capture buffer stays the caller's memory, written by the driver's thread: free a capture
 * buffer only when its port answers 0 (IsPortCaptureRunning). StopCapture (StopPlayback) while
 * the direction is not running changes nothing: ports armed by SetCaptureBuffer or
 * QueueCaptureBuffer (given data by SetPlayBuffer) stay armed and will be written after a later
 * StartCapture or CaptureBuff. To disarm ports armed but never started, call StartCapture then
 * StopCapture, or Finish. A stop whose wait for a driver thread stuck in a buffer switch ran
 * out leaves the ports in that switch's hands: they answer 1 until it has let go of them, and
 * the stop completes then (a StartCapture before that gives the stop up). */
TONEGATE_API int32_t TONEGATE_CALL SetPlayBuffer(const void* data, int32_t length, int32_t port);
TONEGATE_API int32_t TONEGATE_CALL SetCaptureBuffer(void* buffer, int32_t length, int32_t port);
TONEGATE_API void TONEGATE_CALL StartPlayback(void);
TONEGATE_API void TONEGATE_CALL StartCapture(void);
TONEGATE_API void TONEGATE_CALL StopPlayback(void);
TONEGATE_API void TONEGATE_CALL StopCapture(void);
TONEGATE_API TonegateBool TONEGATE_CALL IsCaptureRunning(void);
TONEGATE_API TonegateBool TONEGATE_CALL IsPortPlaybackRunning(int32_t port);
TONEGATE_API TonegateBool TONEGATE_CALL IsPortCaptureRunning(int32_t port);
#if TONEGATE_PROFILE == 64
TONEGATE_API TonegateBool TONEGATE_CALL IsPlaybackRunning(void); /* [64-bit] */
#endif

/* Gapless capture. QueueCaptureBuffer on an idle port arms it as SetCaptureBuffer does; on a
 * capturing port it zeroes the buffer and queues it behind the current one (one queued buffer
 * per port): when the current buffer fills inside a period, the rest of that period goes to
 * the start of the queued one, which becomes current, frame-exact. It returns 0, or
 * TONEGATE_CAPTURE_REPLACED when it replaced a queued buffer that capture had not reached
 * (that buffer is the caller's again), or the codes of SetCaptureBuffer. A port that ran full
 * with nothing queued goes idle as usual; a buffer queued on it later continues it, and the
 * frames in between count as its overrun (after a StopCapture or Prepare in between, whether
 * capture was running or not, it starts afresh). The queued buffer is zeroed before it can be
 * reached and a replacement is swapped in in one step: a buffer is queued all the time. Once
 * SetCaptureBuffer or Prepare has returned 0, or the port answers 0 after StopCapture or Finish,
 * neither the current nor the queued buffer is written again.
 * GetCaptureProgress: buffers completed on the port since it was armed afresh (by
 * SetCaptureBuffer, or QueueCaptureBuffer on a port that had not run out); *framesInCurrent
 * (may be NULL) gets the frames captured so far into the current buffer (0 when idle); the
 * pair is one snapshot; the count has 32 bits (negative past 2^31 - 1, 0 again after 2^32 - 1:
 * compare counts for equality). GetCaptureOverrun: frames the port lost since Prepare because no buffer
 * was queued in time; 0 after every Prepare, never negative, never going back. Both return
 * TONEGATE_INVALID_PARAMETER for a port out of range. */
enum { TONEGATE_CAPTURE_REPLACED = 1 };
TONEGATE_API int32_t TONEGATE_CALL QueueCaptureBuffer(void* buffer, int32_t length, int32_t port);
TONEGATE_API int32_t TONEGATE_CALL GetCaptureProgress(int32_t port, int32_t* framesInCurrent);
TONEGATE_API int64_t TONEGATE_CALL GetCaptureOverrun(int32_t port);

#if TONEGATE_PROFILE == 32
/* Batch calls [32-bit]: several ports in one call, then the direction is started. Each call
 * appends an account of its arguments to ./dll.log. An entry is refused as SetPlayBuffer or
 * SetCaptureBuffer refuses it, except that PlayBuff answers a port out of range with the port
 * number itself; the entries before a refused one stay handed over, and nothing is started. */
typedef struct BuffEntry {
    void* buffer;
    int32_t len;
    int32_t port;
} BuffEntry;
TONEGATE_API int32_t TONEGATE_CALL PlayBuff(const BuffEntry* entries, int32_t count);
TONEGATE_API int32_t TONEGATE_CALL CaptureBuff(const BuffEntry* entries, int32_t count);
#endif

/* Card presence. */
TONEGATE_API TonegateBool TONEGATE_CALL IsKvcardInsert(void);

#if TONEGATE_PROFILE == 64
/* Product information [64-bit]: each call walks the USB hubs afresh. The text calls answer
 * only when exactly one card is attached. */
TONEGATE_API int32_t TONEGATE_CALL GetProductNum(void);
TONEGATE_API TonegateBool TONEGATE_CALL GetManufacturerName(char* buffer, int32_t length);
TONEGATE_API TonegateBool TONEGATE_CALL GetProductName(char* buffer, int32_t length);
TONEGATE_API TonegateBool TONEGATE_CALL GetProductSerial(char* buffer, int32_t length);
TONEGATE_API TonegateBool TONEGATE_CALL GetProductVersion(char* buffer /* >= 6 bytes */);
#endif

#ifdef __cplusplus
}
#endif

#endif /* TONEGATE_H */
