"""Memory the library was given is never written once the binding gives it back: a capture
armed and then failed or interrupted before its start is disarmed; a buffer that a stuck driver
still holds is kept alive and the stuck driver reported; a driver left open is finished at the
interpreter's exit; a strict capture stream hands over every frame it captured."""
import ctypes
import gc
import os
import signal
import subprocess
import sys
import textwrap
import weakref

import pytest

import tonegate
from tonegate import _held, _streams, capture

PERIOD = 256
WIDTH = 3  # the pattern device's inputs are Int24LSB


@pytest.fixture
def made(monkeypatch):
    """Every capture buffer the binding makes, kept here as well."""
    buffers = []
    real = ctypes.create_string_buffer

    def making(size):
        buffers.append(real(size))
        return buffers[-1]
    monkeypatch.setattr(_streams.ctypes, "create_string_buffer", making)
    return buffers


def test_a_recording_armed_and_failed_before_its_start_is_disarmed(stepped, sim, lib, made):
    with stepped("Stepped Loopback") as driver:
        sim.fail("HeapAlloc")  # the copy to play cannot be made, after the capture was armed
        with pytest.raises(tonegate.TonegateError, match="SetPlayBuffer: ASE_NoMemory"):
            driver.playrec(0, [0.5] * PERIOD, 1)
        assert not lib.IsPortCaptureRunning(1)
        given_back, = [b for b in made if len(b) == PERIOD * 4]  # input 1's, Int32LSB
        ctypes.memset(given_back, 0x5A, len(given_back))  # the caller's memory again
        driver.record(0, 4 * PERIOD)  # another capture runs
    assert given_back.raw == b"\x5a" * len(given_back), "written after it was given back"


def test_a_capture_stream_interrupted_before_its_start_is_disarmed(stepped, lib, monkeypatch):
    calls, buffers = [], []
    real_check, real_buffer = capture.check, capture.ctypes.create_string_buffer

    def interrupted(call, code):
        calls.append(call)
        if len(calls) == 4:  # both ports armed, the last queue call interrupted
            raise KeyboardInterrupt
        return real_check(call, code)

    def making(size):
        buffers.append(real_buffer(size))
        return buffers[-1]
    monkeypatch.setattr(capture, "check", interrupted)
    monkeypatch.setattr(capture.ctypes, "create_string_buffer", making)
    with stepped("Stepped Pattern") as driver:
        with pytest.raises(KeyboardInterrupt):
            driver.capture([0, 1], PERIOD)
        monkeypatch.undo()
        assert not lib.IsPortCaptureRunning(0) and not lib.IsPortCaptureRunning(1)
        for buffer in buffers:
            ctypes.memset(buffer, 0x5A, len(buffer))
        driver.record(2, 4 * PERIOD)
    buffers = [b for b in buffers if len(b) == PERIOD * WIDTH]  # not the name buffers
    assert len(buffers) == 4 and all(b.raw == b"\x5a" * len(b) for b in buffers)


def step_until_held(sim):
    """A poll that steps one period, and raises once the device holds one."""
    def poll():
        if sim.dll.simdevice_step(1) != 1:
            raise RuntimeError("the driver holds its switch")
    return poll


def test_a_recording_a_stuck_driver_holds_is_kept_alive_and_the_driver_reported(sim, lib):
    with tonegate.Driver("Stuck Loopback", poll=step_until_held(sim)) as driver:
        with pytest.warns(RuntimeWarning, match="input 1 are kept alive .1 buffers, 10240 bytes"):
            with pytest.raises(RuntimeError, match="holds its switch"):
                driver.record(1, 10 * PERIOD)  # the third period never ends
        assert lib.IsPortCaptureRunning(1) and _held.held() == (1, 10 * PERIOD * 4)
        with pytest.raises(tonegate.TonegateError, match="SetCaptureBuffer: ASE_HWMalfunction"):
            driver.record(0, PERIOD)  # refused while the switch is held: nothing armed
        assert not lib.IsPortCaptureRunning(0) and _held.held()[0] == 1
        assert sim.unblock() == 1
        driver.finish()
        assert _held.held() == (0, 0), "let go once Finish emptied the ports"


def test_a_capture_stream_a_stuck_driver_holds_says_so_when_it_stops(sim, lib):
    with tonegate.Driver("Stuck Loopback") as driver:
        stream = driver.capture(0, 10 * PERIOD)
        assert sim.dll.simdevice_step(3) == 2, "held in the third period"
        with pytest.raises(tonegate.TonegateError) as caught:
            stream.stop()
        assert (caught.value.call, caught.value.name) == ("StopCapture", "ASE_HWMalfunction")
        assert "kept alive (2 buffers, %d bytes kept)" % (20 * PERIOD * 4) in str(caught.value)
        assert lib.IsPortCaptureRunning(0) and _held.held() == (2, 20 * PERIOD * 4)
        assert sim.unblock() == 1
    assert _held.held() == (0, 0)


def test_a_driver_left_open_is_finished_at_the_interpreters_exit():
    script = textwrap.dedent("""
        import atexit, ctypes, os
        support = ctypes.CDLL(os.environ["TONEGATE_TEST_SUPPORT"])
        support.simdevice_register(b"Exit Loopback")
        support.simdevice_configure(b"Exit Loopback", b"Clock", b"manual")
        def calls():
            text = ctypes.create_string_buffer(4096)
            support.simdevice_calls(text, 4096)
            print(" ".join(text.value.decode().split()[-2:]), support.simdevice_liveDevices())
        atexit.register(calls)  # runs after the binding's own
        import tonegate
        driver = tonegate.Driver("Exit Loopback").open()
        driver.record(0, 100000, blocking=False)
    """)
    ran = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=60, env=os.environ)
    assert (ran.returncode, ran.stderr) == (0, "")
    assert ran.stdout.split() == ["stop", "disposeBuffers", "0"]


def test_a_strict_stream_hands_over_every_frame_it_captured(stepped, sim):
    # Two buffers of 100 frames hold 200 of each period's 256: 56 frames a period find none.
    blocks, raised = [], []
    with stepped("Stepped Pattern") as driver:
        with driver.capture(0, 100, kind="raw") as stream:
            while len(blocks) < 20:
                try:
                    blocks.append(next(stream))
                except tonegate.CaptureOverrun as overrun:
                    raised.append((len(blocks), overrun.frames[0]))
            lost = stream.overrun
    pattern = sim.pattern(0, 10 * PERIOD * WIDTH)
    for period in range(10):  # each period's first 200 frames, in order, none missing
        start = period * PERIOD * WIDTH
        assert b"".join(blocks[2 * period:2 * period + 2]) == pattern[start:start + 200 * WIDTH]
    assert [frames for _taken, frames in raised] == [56 * k for k in range(1, 10)]
    assert [taken for taken, _frames in raised] == sorted({t for t, _f in raised}), \
        "raised between blocks, each once"
    assert lost == 9 * 56


def test_a_capture_stream_left_by_an_exception_warns_of_the_buffers_a_stuck_driver_holds(sim,
                                                                                        lib):
    with tonegate.Driver("Stuck Loopback", poll=step_until_held(sim)) as driver:
        with pytest.warns(RuntimeWarning, match="input 0 are kept alive .2 buffers"):
            with pytest.raises(RuntimeError, match="holds its switch"):
                with driver.capture(0, 10 * PERIOD) as stream:
                    next(stream)  # the third period never ends: the take's poll says so
        assert lib.IsPortCaptureRunning(0) and _held.held() == (2, 20 * PERIOD * 4)
        assert sim.unblock() == 1
    assert _held.held() == (0, 0)


def test_a_capture_stream_dropped_without_a_stop_leaves_its_buffers_alive_while_written(stepped,
                                                                                         sim,
                                                                                         lib):
    with stepped("Stepped Pattern") as driver:
        stream = driver.capture(0, PERIOD, kind="raw")
        next(stream)
        buffers = [weakref.ref(b) for pair in stream._buffers for b in pair]
        del stream
        gc.collect()  # the stream is gone; its port captures on into both buffers
        assert lib.IsPortCaptureRunning(0)
        assert all(b() is not None for b in buffers), "freed while the driver writes it"
        assert _held.held() == (2, 2 * PERIOD * WIDTH)
        sim.step(3)  # nothing queued any more: the port runs full
        assert not lib.IsPortCaptureRunning(0)
        with driver.capture(1, PERIOD):  # a later stream lets go of them
            pass
        gc.collect()
        assert all(b() is None for b in buffers)


@pytest.mark.parametrize("what", ["record", "capture stream"])
def test_a_second_ctrl_c_while_the_stop_waits_keeps_what_a_stuck_driver_holds(sim, lib,
                                                                              monkeypatch, what):
    # The first Ctrl+C comes while the third period never ends; the second while the stop
    # waits for that switch in vain: the buffers the held switch may still write are kept.
    serialized = tonegate.driver._serialized(lib)
    real_stop = serialized.StopCapture

    def stop():
        real_stop()
        signal.raise_signal(signal.SIGINT)
    monkeypatch.setattr(serialized, "StopCapture", stop)

    def poll():
        if sim.dll.simdevice_step(1) != 1:
            raise KeyboardInterrupt  # the first
    with tonegate.Driver("Stuck Loopback", poll=poll) as driver:
        with pytest.warns(RuntimeWarning, match="kept alive"):
            with pytest.raises(KeyboardInterrupt):
                if what == "record":
                    driver.record(1, 10 * PERIOD)
                else:
                    with driver.capture(1, 10 * PERIOD) as stream:
                        next(stream)
        monkeypatch.undo()
        assert lib.IsPortCaptureRunning(1)
        assert _held.held()[0] == (1 if what == "record" else 2), "freed under the held switch"
        assert sim.unblock() == 1
        driver.finish()
    assert _held.held() == (0, 0)
