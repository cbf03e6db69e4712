/* The simulated device's test control: plain C functions that simdevice.dll exports beside its
 * COM entry points, for tests that load the DLL by path (the same module that COM loaded, so
 * they see its devices). Each acts on the device created last in the process.
 */
#ifndef TG_SIMDEVICE_TEST_CONTROL_H
#define TG_SIMDEVICE_TEST_CONTROL_H

#include <stdint.h>

#if defined(_WIN32)
#define TG_SIMDEVICE_CALL __cdecl
#else
#define TG_SIMDEVICE_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Runs `periods` periods on the driver thread (Clock manual) and waits for them. Returns how
 * many ran; -1 when the last device is gone, not started or not on the manual clock. */
int32_t TG_SIMDEVICE_CALL simdevice_step(int32_t periods);

/* Periods run by the last device since its creation; -1 before any device was created. */
int32_t TG_SIMDEVICE_CALL simdevice_periods(void);

/* The bytes that the host left in output `channel`'s half in `period` (from 0): copies up to
 * `size` bytes to `buffer` (which may be null) and returns the half's length; -1 when that
 * period is not recorded or the channel was not in the buffer list. */
int32_t TG_SIMDEVICE_CALL simdevice_output(int32_t period, int32_t channel, void* buffer,
                                           int32_t size);

/* Calls of one IASIO method by name ("createBuffers", "getSamplePosition"...), or switches the
 * device made into the host ("bufferSwitch", "bufferSwitchTimeInfo"); -1 for an unknown name
 * or before any device was created. */
int32_t TG_SIMDEVICE_CALL simdevice_callCount(const char* method);

/* The ordered list of calls with their arguments, one per line, per-period calls left out:
 * "init", "getChannelInfo(o0)", "createBuffers(o0,o1,i0,i1;256)", "setSampleRate(44100)"...
 * Copies up to size - 1 characters and a NUL; returns the full length (without the NUL), or
 * -1 before any device was created. */
int32_t TG_SIMDEVICE_CALL simdevice_calls(char* buffer, int32_t size);

/* What the last device sent the host on its schedule (Messages, RateAfter), one per line:
 * "resetRequest(0)=1@10" (selector, value, the host's answer, period), "sampleRateDidChange(
 * 44100)@5". Copies as simdevice_calls does; -1 before any device was created. */
int32_t TG_SIMDEVICE_CALL simdevice_messages(char* buffer, int32_t size);

/* Releases the period that the last device holds inside the host's switch (Misbehave stuck or
 * blockUntilStop): 1; 0 when none is held; -1 when the last device is gone. */
int32_t TG_SIMDEVICE_CALL simdevice_unblock(void);

/* 1 while the last device holds a period inside the host's switch, 0 if not, -1 when gone. */
int32_t TG_SIMDEVICE_CALL simdevice_blocked(void);

/* Memory checks of the last device's halves, over its life (checked now while it is alive):
 * halves whose guard bytes the host changed (it wrote past a half), and halves that the host
 * wrote after the device disposed of them. -1 before any device was created. */
int32_t TG_SIMDEVICE_CALL simdevice_guardDamage(void);
int32_t TG_SIMDEVICE_CALL simdevice_disposedWrites(void);

/* Timing 1: the time of the host's switch and of the device's copy-and-clear floor on the same
 * halves, in nanoseconds, for the first `count` periods of the last device (either array may
 * be null). Returns the periods timed (all of them, whatever `count`); -1 before any device. */
int32_t TG_SIMDEVICE_CALL simdevice_timings(int64_t* switchNs, int64_t* floorNs, int32_t count);

/* Timing 1: the time of the device's contended floor, the one right after the fresh floor on
 * the same halves whose rings the host works on with simdevice_contend, in nanoseconds, for
 * the first `count` periods (`floorNs` may be null). Returns the periods timed, as
 * simdevice_timings; -1 before any device was created. */
int32_t TG_SIMDEVICE_CALL simdevice_contendedTimings(int64_t* floorNs, int32_t count);

/* Timing 1: one round of the host's work on the contended floor's rings, on the caller's
 * thread. The first round of a period rewrites the span that floor copies in the period after
 * the next, of every output's source ring (with a byte of its own: 1, 2, ...) and of every
 * input's capture ring (zeros), so that each period's floor copies what this thread wrote
 * within the last period, as a switch copies what its host handed over shortly before.
 * Returns the bytes written (0 when this period's span was written already, before the
 * device's first buffers or without Timing; at most INT32_MAX); -1 when the last device is
 * gone. */
int32_t TG_SIMDEVICE_CALL simdevice_contend(void);

/* Devices alive in the process (not yet released by their last holder). */
int32_t TG_SIMDEVICE_CALL simdevice_liveDevices(void);

/* Devices created in the process since simdevice.dll was loaded: a host that loads the driver
 * again after a reset request creates a new one. */
int32_t TG_SIMDEVICE_CALL simdevice_createdDevices(void);

/* Byte `offset` of input `channel`'s test pattern (Loopback 0), as loopback.h defines it. */
uint8_t TG_SIMDEVICE_CALL simdevice_patternByte(int32_t channel, int64_t offset);

#ifdef __cplusplus
}
#endif

#endif /* TG_SIMDEVICE_TEST_CONTROL_H */
