"""play, record and playrec through the stepped simulated devices: every sample type end to end,
several ports at once, ports the driver cannot serve, and streams that stall or are cut short."""
import array

import numpy
import pytest

import tonegate
from tonegate import samples

PERIOD = 256
TONE = [((k * 37) % 200 - 100) / 101.0 for k in range(PERIOD + 100)]


@pytest.mark.parametrize("f", list(samples.FORMATS.values()), ids=lambda f: f.name)
def test_floats_come_back_through_loopback_in_every_sample_type(stepped, sim, f):
    with stepped("Type " + f.name) as driver:
        recording = driver.playrec(1, TONE, 1, 3 * PERIOD)
        played = sim.played(1, 3)
        assert sim.played(0, 3) == bytes(3 * PERIOD * f.width), "output 0 stays silent"
    assert played[:len(TONE) * f.width] == samples.encode(f, TONE)
    expected = [0.0] * PERIOD + list(samples.decode(f, samples.encode(f, TONE)))
    assert list(recording) == expected + [0.0] * (3 * PERIOD - len(expected))


def test_a_recording_of_the_devices_pattern_in_each_kind(stepped, sim):
    frames = 2 * PERIOD + 10
    with stepped("Stepped Pattern") as driver:  # inputs Int24LSB, Loopback 0
        raw = driver.record(3, frames, kind="raw")
        assert raw == sim.pattern(3, frames * 3)
        floats = driver.record(3, frames)
        ints = driver.record(3, frames, kind="int", as_numpy=True)
    offset = 3 * PERIOD * 3  # the second and third recordings start at later periods
    f = samples.sample_format(17)
    assert list(floats) == list(samples.decode(f, sim.pattern(3, frames * 3, offset)))
    assert ints.dtype == numpy.int32 and len(ints) == frames


def test_several_ports_at_once_with_a_column_each(stepped):
    tone = numpy.array(TONE)
    with stepped("Stepped Loopback") as driver:
        both = driver.playrec([0, 1], numpy.stack([tone, -tone], axis=1), [1, 0],
                              len(TONE) + PERIOD, as_numpy=True)
    f = samples.sample_format(18)
    assert both.shape == (len(TONE) + PERIOD, 2)
    assert both[PERIOD:, 0].tolist() == list(samples.decode(f, samples.encode(f, -tone)))
    assert both[PERIOD:, 1].tolist() == list(samples.decode(f, samples.encode(f, tone)))


def test_play_and_record_on_their_own(stepped, sim):
    with stepped("Stepped Loopback") as driver:  # output latency: one period
        periods = sim.periods()
        driver.play([0, 1], [array.array("i", [5, -5] * 128), b"\x07" * 1024])
        assert sim.periods() == periods + 2, "the period played, then the output latency's"
        assert (sim.output(periods, 0), sim.output(periods, 1)) == \
            (array.array("i", [5, -5] * 128).tobytes(), b"\x07" * 1024)
        assert sim.output(periods + 1, 0) == bytes(1024)
        driver.play(1, b"\x07" * 1024, blocking=False)
        recording = driver.record([0, 1], 2 * PERIOD, kind="int")  # stops the play
        played = driver.playrec([0, 1], [array.array("i", [5, -5] * 128), b"\x07" * 1024],
                                [0, 1], 2 * PERIOD, kind="int")
    assert list(recording[0]) == [0] * 2 * PERIOD
    assert list(played[0]) == [0] * PERIOD + [5, -5] * 128, "one period of loopback"
    assert array.array("i", played[1]).tobytes() == bytes(1024) + b"\x07" * 1024


def test_each_port_moves_in_its_own_channels_width(stepped, sim):
    with stepped("Mixed Types") as driver:  # outputs Int16LSB, Int32LSB, and a type 32
        driver.play([0, 1], [[0.5] * PERIOD, [0.5] * PERIOD])
        last = sim.periods() - 2
        assert sim.output(last, 0) == b"\x00\x40" * PERIOD
        assert sim.output(last, 1) == b"\x00\x00\x00\x40" * PERIOD


@pytest.mark.parametrize("call, error", [
    (lambda d: d.play(3, [0.0]), "output 3: the driver has 3 outputs"),
    (lambda d: d.record(-1, 10), "input -1: the driver has 2 inputs"),
    (lambda d: d.play(2, b"\x00" * 8), "output 2 is of type 32, which has no sample width"),
    (lambda d: d.play([0, 1], [b""]), "2 ports but data for 1"),
])
def test_ports_the_driver_cannot_serve_are_refused_before_anything_starts(stepped, sim, call,
                                                                          error):
    with stepped("Mixed Types") as driver:
        periods = sim.periods()
        with pytest.raises(ValueError, match=error):
            call(driver)
        assert sim.periods() == periods


def test_a_port_refused_among_several_leaves_none_armed(stepped, lib):
    with stepped("Stepped Loopback") as driver:
        with pytest.raises(ValueError, match="input 2"):
            driver.record([0, 2], PERIOD)
        with pytest.raises(ValueError, match="a recording of 0 frames"):
            driver.record(0, 0)
        assert not lib.IsPortCaptureRunning(0)


def test_a_copy_without_memory_raises_and_the_armed_capture_is_cut_short(stepped, sim, lib):
    with stepped("Stepped Loopback") as driver:
        sim.fail("HeapAlloc", skip=1)  # output 0 gets its copy, output 1 none
        with pytest.raises(tonegate.TonegateError) as caught:
            driver.playrec([0, 1], [b"\x01" * 1024, b"\x02" * 1024], 0)
        assert (caught.value.call, caught.value.name) == ("SetPlayBuffer", "ASE_NoMemory")
        assert not lib.IsPortCaptureRunning(0)
        assert not lib.IsPortPlaybackRunning(0) and not lib.IsPortPlaybackRunning(1)


def test_a_stalled_driver_raises_and_the_ports_are_stopped(sim, lib):
    with tonegate.Driver("Stepped Loopback") as driver:  # nobody steps it
        with pytest.raises(tonegate.StreamStalled) as caught:
            driver.playrec(0, [0.5] * 64, 0)
        assert (caught.value.call, caught.value.name) == ("playrec", "ASE_SPNotAdvancing")
        assert isinstance(caught.value, TimeoutError)
        assert not lib.IsPortPlaybackRunning(0) and not lib.IsPortCaptureRunning(0)


def test_a_wait_cut_short_stops_the_capture_before_its_buffer_goes(sim, lib):
    def poll():
        sim.step()
        raise KeyboardInterrupt
    with tonegate.Driver("Stepped Loopback", poll=poll) as driver:
        with pytest.raises(KeyboardInterrupt):
            driver.record(0, 10 * PERIOD)
        assert not lib.IsPortCaptureRunning(0) and not lib.IsCaptureRunning()


def test_on_the_drivers_own_clock():
    tone = [((k * 13) % 64 - 32) / 64.0 for k in range(40 * 128)]
    with tonegate.Driver("Timed Loopback") as driver:  # 128-frame periods in real time
        recording = driver.playrec(0, tone, 0, 60 * 128, kind="int")
    played = samples.encode(samples.sample_format(18), tone)
    assert played in array.array("i", recording).tobytes()


def test_without_numpy_the_helpers_work_on_arrays(stepped, monkeypatch):
    from tonegate import _streams, capture
    for module in (samples, _streams, capture):
        monkeypatch.setattr(module, "numpy", None)
    f = samples.sample_format(18)
    with stepped("Stepped Loopback") as driver:
        back = driver.playrec([0, 1], [TONE, array.array("d", TONE)], [0, 1], PERIOD + len(TONE))
        with driver.capture(0, PERIOD) as stream:
            block = next(stream)
        with pytest.raises(ImportError):
            driver.record(0, PERIOD, as_numpy=True)
    expected = [0.0] * PERIOD + list(samples.decode(f, samples.encode(f, TONE)))
    assert [type(b) for b in back] == [array.array, array.array]
    assert [list(b) for b in back] == [expected, expected]
    assert isinstance(block, array.array) and len(block) == PERIOD
