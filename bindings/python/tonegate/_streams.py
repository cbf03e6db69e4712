"""The stream helpers of a Driver: play, record and playrec, over the ports of the flat
interface, waiting by polling."""
import ctypes
import time

from . import samples
from ._library import library
from .errors import StreamStalled, check

try:
    import numpy
except ImportError:  # pragma: no cover - depends on the machine
    numpy = None


def _port_list(ports):
    """(the ports as a list, whether a single port was given)."""
    if isinstance(ports, int):
        return [ports], True
    return [int(p) for p in ports], False


def _per_port(ports, data, single):
    if single:
        return [data]
    if numpy is not None and isinstance(data, numpy.ndarray) and data.ndim == 2:
        data = [data[:, k] for k in range(data.shape[1])]
    data = list(data)
    if len(data) != len(ports):
        raise ValueError("%d ports but data for %d" % (len(ports), len(data)))
    return data


class Streams:
    """Mixed into Driver: needs _lib(), channel() and _poll."""

    # -- ports and their formats -----------------------------------------------------------

    def _direction_width(self, is_input):
        """Bytes per sample that the library moves in a direction: the width of the last
        channel whose type it knows."""
        lib = self._lib()
        count = lib.GetInputChannelCount() if is_input else lib.GetOutputChannelCount()
        for index in reversed(range(count)):
            f = self.channel(is_input, index).format
            if f is not None:
                return f.width
        return 0

    def _port_format(self, is_input, port, width):
        lib = self._lib()
        count = lib.GetInputChannelCount() if is_input else lib.GetOutputChannelCount()
        what = "input" if is_input else "output"
        if not 0 <= port < count:
            raise ValueError("%s %d: the driver has %d %ss" % (what, port, count, what))
        f = self.channel(is_input, port).format
        if f is not None and f.width != width:
            raise ValueError("%s %d is %s (%d bytes) but the library moves %d-byte samples on "
                             "%ss: its channels of other widths can't be served"
                             % (what, port, f.name, f.width, width, what))
        return f

    # -- handing over ----------------------------------------------------------------------

    def _hand_over_playback(self, ports, data, single):
        lib = self._lib()
        width = self._direction_width(False)
        frames = 0
        for port, samples_ in zip(ports, _per_port(ports, data, single)):
            raw = samples.encode(self._port_format(False, port, width), samples_)
            check("SetPlayBuffer", lib.SetPlayBuffer(raw, len(raw), port))
            frames = max(frames, len(raw) // width if width else 0)
        return frames

    def _arm_capture(self, ports, frames):
        lib = self._lib()
        width = self._direction_width(True)
        if not width:
            raise TypeError("no input has a sample type of known width")
        armed = []
        for port in ports:
            f = self._port_format(True, port, width)
            buffer = ctypes.create_string_buffer(frames * width)
            check("SetCaptureBuffer", lib.SetCaptureBuffer(buffer, len(buffer), port))
            armed.append((port, f, buffer))
        return armed

    @staticmethod
    def _results(armed, single, kind, as_numpy):
        results = [samples.decode(f, buffer.raw, kind, as_numpy) for _port, f, buffer in armed]
        if single:
            return results[0]
        if as_numpy and kind != "raw":
            return numpy.stack(results, axis=1)
        return results

    # -- waiting ---------------------------------------------------------------------------

    def _wait(self, call, busy, frames):
        """Polls until busy() is false. Without a poll of the caller's, sleeps a quarter period
        between looks and gives up when twice the data's time and the latencies have passed,
        with two seconds to spare."""
        lib = self._lib()
        rate = lib.GetCurrentSampleRate() or 48000.0
        period = lib.GetBufferSizePreferred() / rate
        frames += lib.GetInputLatency() + lib.GetOutputLatency()
        deadline = time.monotonic() + 2.0 + 2.0 * frames / rate
        while busy():
            if self._poll is not None:
                self._poll()
            elif time.monotonic() > deadline:
                raise StreamStalled(call, "the stream did not finish: the driver stopped "
                                          "switching buffers")
            else:
                time.sleep(max(period / 4, 0.001))

    def _stream(self, call, play, capture, frames):
        """Starts capture, then playback, and waits for both; whatever still runs when this
        returns or raises is stopped, so no capture buffer is written afterwards."""
        lib = self._lib()
        ports_out = [p for p in play]
        ports_in = [p for p, _f, _b in capture]

        def busy():
            return (any(lib.IsPortPlaybackRunning(p) for p in ports_out) or
                    any(lib.IsPortCaptureRunning(p) for p in ports_in))
        try:
            if ports_in:
                lib.StartCapture()
            if ports_out:
                lib.StartPlayback()
            self._wait(call, busy, frames)
        finally:
            if any(lib.IsPortPlaybackRunning(p) for p in ports_out):
                lib.StopPlayback()
            if any(lib.IsPortCaptureRunning(p) for p in ports_in):
                lib.StopCapture()

    # -- the helpers -----------------------------------------------------------------------

    def play(self, ports, data):
        """Plays `data` on output `ports` and waits until it has played.

        One port: `data` is its samples (bytes, array, numpy array, a list of floats; see
        tonegate.samples). Several ports (a sequence): a sequence with the data of each, or a
        2-D numpy array with a column per port."""
        ports, single = _port_list(ports)
        frames = self._hand_over_playback(ports, data, single)
        self._stream("play", ports, [], frames)

    def record(self, ports, frames, kind="float", as_numpy=False):
        """Records `frames` frames from input `ports` (one, or a sequence) and returns them:
        kind "float" (full scale), "int" (integer sample values) or "raw" (the bytes); an
        array.array ('d', 'i') or bytes, or with as_numpy a numpy array (several ports: a
        list, or with as_numpy a 2-D array with a column per port)."""
        ports, single = _port_list(ports)
        armed = self._arm_capture(ports, frames)
        self._stream("record", [], armed, frames)
        return self._results(armed, single, kind, as_numpy)

    def playrec(self, out_ports, data, in_ports, frames=None, kind="float", as_numpy=False):
        """Plays `data` on `out_ports` while recording `in_ports`, both started together
        (capture first), and returns the recording as record() does. `frames` defaults to the
        length of the longest data played."""
        out_ports, single_out = _port_list(out_ports)
        in_ports, single_in = _port_list(in_ports)
        played = self._hand_over_playback(out_ports, data, single_out)
        armed = self._arm_capture(in_ports, played if frames is None else frames)
        self._stream("playrec", out_ports, armed, max(played, frames or 0))
        return self._results(armed, single_in, kind, as_numpy)
