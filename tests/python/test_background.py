"""play, record and playrec with blocking=False: they return at once, the recording fills as
the frames arrive, wait() returns it whole, stop() ends it with what arrived, `active` tells;
a failure on the way comes out of wait()."""
import threading
import time

import pytest

import tonegate
from tonegate import samples

PERIOD = 256


def gated(sim):
    """A poll that steps one period for each release of the returned semaphore."""
    steps = threading.Semaphore(0)

    def poll():
        if steps.acquire(timeout=0.01):
            sim.step()
    return steps, poll


def eventually(condition, seconds=5.0):
    end = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < end, "not within %.0f s" % seconds
        time.sleep(0.001)


def test_a_recording_on_its_own_fills_as_the_frames_arrive(sim):
    steps, poll = gated(sim)
    f = samples.sample_format(17)  # the pattern device's inputs: Int24LSB
    with tonegate.Driver("Stepped Pattern", poll=poll) as driver:
        start = sim.periods()
        recording = driver.record(3, 3 * PERIOD, dtype="int32", blocking=False)
        expected = list(samples.decode(f, sim.pattern(3, 3 * PERIOD * 3, start * PERIOD * 3),
                                       dtype="int32"))
        assert driver.active and list(recording) == [0] * 3 * PERIOD
        steps.release()
        eventually(lambda: list(recording[:PERIOD]) == expected[:PERIOD])
        assert list(recording[PERIOD:]) == [0] * 2 * PERIOD, "only what arrived"
        steps.release(2)
        back = driver.wait()
        assert back is recording and list(back) == expected
        assert not driver.active and driver.wait() is None


def test_stop_ends_it_at_once_with_what_arrived(sim, lib):
    steps, poll = gated(sim)
    with tonegate.Driver("Stepped Pattern", poll=poll) as driver:
        recording = driver.record([0, 1], 4 * PERIOD, kind="raw", as_numpy=True,
                                  blocking=False)
        steps.release()
        eventually(lambda: recording[0][PERIOD * 3 - 1] == sim.pattern(0, PERIOD * 3)[-1])
        driver.stop()
        assert not driver.active
        assert not lib.IsPortCaptureRunning(0) and not lib.IsCaptureRunning()
        assert recording[1].tobytes() == sim.pattern(1, PERIOD * 3) + bytes(3 * PERIOD * 3)
        driver.stop()  # nothing runs: nothing to do


def test_play_and_playrec_on_their_own_and_a_new_call_ends_the_one_before(stepped, sim, lib):
    with stepped("Stepped Loopback") as driver:
        periods = sim.periods()
        assert driver.play(0, b"\x05" * 2048, blocking=False) is None
        assert driver.wait() is None
        assert sim.output(periods + 1, 0) == b"\x05" * 1024
        driver.play(1, b"\x06" * 1024 * 8, blocking=False)
        back = driver.playrec(0, b"\x07" * 1024, 0, 2 * PERIOD, kind="raw", blocking=False)
        assert not lib.IsPortPlaybackRunning(1), "the play before was stopped"
        assert driver.wait() == bytes(1024) + b"\x07" * 1024, "one period of loopback"
        assert bytes(back) == bytes(1024) + b"\x07" * 1024, "filled in place"


def test_a_failure_on_the_way_comes_out_of_wait(sim, lib):
    with tonegate.Driver("Stepped Loopback") as driver:  # nobody steps it
        driver.record(0, PERIOD, blocking=False)
        with pytest.raises(tonegate.StreamStalled):
            driver.wait()
        assert not lib.IsPortCaptureRunning(0)


def test_leaving_the_driver_stops_what_runs_on_its_own(sim, lib):
    steps, poll = gated(sim)
    with tonegate.Driver("Stepped Loopback", poll=poll) as driver:
        driver.record(0, 100 * PERIOD, blocking=False)
        steps.release(3)
        eventually(lambda: sim.periods() >= 3)
    assert not driver.active
