"""Continuous capture through queued buffers: gapless over many periods on the stepped device's
input pattern, with blocks longer and shorter than a period, read in any sizes; overruns
counted exactly; the stream ends with nothing written after it."""
import itertools
import signal
import time

import pytest

import tonegate
from tonegate import samples

PERIOD = 256
WIDTH = 3  # the pattern device's inputs are Int24LSB


@pytest.mark.parametrize("block", [PERIOD * 3 // 2, PERIOD, 1000])
def test_blocks_follow_each_other_without_a_gap(stepped, sim, block):
    with stepped("Stepped Pattern") as driver:
        with driver.capture(2, block, kind="raw") as stream:
            taken = b"".join(itertools.islice(stream, 200 * PERIOD // block))
        assert stream.overrun == 0
    assert len(taken) == 200 * PERIOD // block * block * WIDTH
    assert taken == sim.pattern(2, len(taken))


def test_read_hands_out_exactly_the_frames_asked_for(stepped, sim):
    sizes = [1, 255, 256, 257, 1000, 3 * PERIOD, 7]
    with stepped("Stepped Pattern") as driver:
        with driver.capture(1, PERIOD // 2 * 3, kind="raw") as stream:
            pieces = [stream.read(n) for n in sizes]
    assert [len(p) for p in pieces] == [n * WIDTH for n in sizes]
    assert b"".join(pieces) == sim.pattern(1, sum(sizes) * WIDTH)


def test_several_ports_as_floats_and_as_numpy_columns(stepped, sim):
    f = samples.sample_format(17)
    with stepped("Stepped Pattern") as driver:
        with driver.capture([0, 3], PERIOD) as stream:
            first = next(stream)
        with driver.capture([0, 3], PERIOD, as_numpy=True) as stream:
            second = next(stream)
    assert [list(b) for b in first] == [list(samples.decode(f, sim.pattern(k, PERIOD * WIDTH)))
                                        for k in (0, 3)]
    assert second.shape == (PERIOD, 2)


def test_buffers_too_short_for_a_period_lose_frames_and_say_how_many(stepped, sim):
    # Two buffers of 100 frames hold 200 of each period's 256: 56 frames find none. A gap is
    # counted when capture resumes after it, so that of the tenth period is not yet.
    with stepped("Stepped Pattern") as driver:
        with driver.capture(0, 100, kind="raw", strict=False) as stream:
            blocks = list(itertools.islice(stream, 20))
            assert stream.overrun == 9 * 56
            next(stream)
            assert stream.overrun == 10 * 56
        with driver.capture(0, 100) as stream:
            with pytest.raises(tonegate.CaptureOverrun) as caught:
                list(itertools.islice(stream, 20))
    assert caught.value.frames == [56]
    pattern = sim.pattern(0, 10 * PERIOD * WIDTH)
    for period in range(10):  # each period's first 200 frames, in order
        start = period * PERIOD * WIDTH
        assert b"".join(blocks[2 * period:2 * period + 2]) == pattern[start:start + 200 * WIDTH]


@pytest.mark.parametrize("how", ["blocks", "read"])
@pytest.mark.parametrize("moment", ["queuing input 0", "queuing input 3"])
def test_a_ctrl_c_during_a_take_loses_and_repeats_no_frame(stepped, sim, lib, monkeypatch,
                                                            moment, how):
    # The Ctrl+C comes while the library queues a block's buffer again (zeroing a long block
    # takes a while): the take raises KeyboardInterrupt once every port's buffer is queued,
    # and the next take hands over its blocks; the stream goes on in order.
    lib = tonegate.driver._serialized(lib)  # what the stream calls
    real, calls = lib.QueueCaptureBuffer, []

    def queue(buffer, length, port):
        code = real(buffer, length, port)
        calls.append(port)
        if len(calls) == (5 if moment.endswith("0") else 6):  # in the second take
            signal.raise_signal(signal.SIGINT)
        return code
    monkeypatch.setattr(lib, "QueueCaptureBuffer", queue)
    taken = [[], []]
    with stepped("Stepped Pattern") as driver:
        with driver.capture([0, 3], PERIOD, kind="raw") as stream:
            interrupted = 0
            while len(b"".join(taken[0])) < 8 * PERIOD * WIDTH:
                try:
                    blocks = next(stream) if how == "blocks" else stream.read(100)
                except KeyboardInterrupt:
                    interrupted += 1
                    continue
                for port, block in zip(taken, blocks):
                    port.append(block)
            assert stream.overrun == [0, 0]
    assert interrupted == 1
    for port, blocks in zip((0, 3), taken):
        taken = b"".join(blocks)
        assert taken == sim.pattern(port, len(taken)), "input %d" % port


@pytest.mark.parametrize("taken", [2 ** 31 - 2, 2 ** 32 - 2])
def test_a_take_goes_on_where_the_librarys_count_of_blocks_passes_32_bits(sim, lib, monkeypatch,
                                                                          taken):
    # GetCaptureProgress counts a port's buffers in 32 bits: past 2^31 - 1 it reads negative,
    # past 2^32 - 1 it starts again at 0. A stream this far into its take goes on block for
    # block (64-frame blocks at 192 kHz get there in 8 and in 16 days).
    lib = tonegate.driver._serialized(lib)
    real = lib.GetCaptureProgress

    def progress(port, frames):
        return (real(port, frames) + taken + 2 ** 31) % 2 ** 32 - 2 ** 31
    monkeypatch.setattr(lib, "GetCaptureProgress", progress)
    steps = []

    def step():
        steps.append(1)
        assert len(steps) < 100, "the stream waits for a block that has come"
        sim.step()
    with tonegate.Driver("Stepped Pattern", poll=step) as driver:
        with driver.capture(2, PERIOD, kind="raw") as stream:
            stream._taken = taken  # blocks taken so far, as the library counts them
            blocks = list(itertools.islice(stream, 6))
    assert b"".join(blocks) == sim.pattern(2, 6 * PERIOD * WIDTH)


def test_a_stopped_stream_writes_nothing_more(stepped, sim, lib):
    with stepped("Stepped Pattern") as driver:
        stream = driver.capture(0, PERIOD)
        next(stream)
        stream.stop()
        assert not lib.IsPortCaptureRunning(0) and not lib.IsCaptureRunning()
        with pytest.raises(RuntimeError, match="stopped"):
            next(stream)
        driver.play(0, [0.0] * PERIOD)  # the driver runs on; nothing of the stream moves


def test_on_the_drivers_own_clock_a_tone_comes_back_whole(lib):
    tone = samples.encode(samples.sample_format(18),
                          [((k * 13) % 64 - 32) / 64.0 for k in range(40 * 128)])
    with tonegate.Driver("Timed Loopback") as driver:  # 128-frame periods in real time
        with driver.capture(0, 1000, kind="raw") as stream:
            assert lib.SetPlayBuffer(tone, len(tone), 0) == 0
            lib.StartPlayback()
            heard = stream.read(60 * 128)
        assert stream.overrun == 0
    assert tone in heard


@pytest.mark.parametrize("other", ["capture", "record", "playrec", "capture after record"])
def test_nothing_else_captures_while_a_capture_stream_runs(stepped, sim, other):
    # A capture stops as a whole: the end of one capture would end the other's inputs, which
    # would then wait for good. The second is refused, and the first goes on.
    if other == "capture after record":
        with tonegate.Driver("Stepped Pattern", poll=lambda: time.sleep(0.001)) as driver:
            driver.record(2, PERIOD, blocking=False)  # no period runs: it runs on
            with pytest.raises(RuntimeError, match="capture: a record runs"):
                driver.capture(1, PERIOD)
            driver.stop()
        return
    with stepped("Stepped Pattern") as driver:
        with driver.capture(0, PERIOD, kind="raw") as stream:
            first = next(stream)
            with pytest.raises(RuntimeError, match="%s: a capture stream of input 0 runs"
                               % other):
                if other == "capture":
                    driver.capture(1, PERIOD)
                elif other == "record":
                    driver.record(1, PERIOD)
                else:
                    driver.playrec(0, [0.5] * PERIOD, 1)
            taken = first + b"".join(itertools.islice(stream, 3))
        assert taken == sim.pattern(0, len(taken))
        with driver.capture(1, PERIOD):  # once it has stopped
            pass
