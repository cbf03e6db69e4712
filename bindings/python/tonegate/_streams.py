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

    def _playback_bytes(self, ports, data, single):
        """[(port, bytes)] and the frames of the longest; nothing is handed over yet."""
        width = self._direction_width(False)
        play = []
        for port, samples_ in zip(ports, _per_port(ports, data, single)):
            play.append((port, samples.encode(self._port_format(False, port, width), samples_)))
        return play, max((len(raw) // width for _p, raw in play), default=0) if width else 0

    def _capture_buffers(self, ports, frames):
        """[(port, format, buffer)] for `frames` frames each; nothing is armed yet."""
        if frames <= 0:
            raise ValueError("a recording of %d frames" % frames)
        width = self._direction_width(True)
        if not width:
            raise TypeError("no input has a sample type of known width")
        return [(port, self._port_format(True, port, width),
                 ctypes.create_string_buffer(frames * width)) for port in ports]

    @staticmethod
    def _results(capture, single, kind, as_numpy):
        results = [samples.decode(f, buffer.raw, kind, as_numpy) for _port, f, buffer in capture]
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
        """Arms the capture buffers, hands the playback data over, starts capture, then
        playback, and waits for every port. Whatever is still armed or running when this
        returns or raises is stopped, so no capture buffer is written afterwards."""
        lib = self._lib()
        ports_out = [p for p, _raw in play]
        ports_in = [p for p, _f, _buffer in capture]
        try:
            for port, _f, buffer in capture:
                check("SetCaptureBuffer", lib.SetCaptureBuffer(buffer, len(buffer), port))
            for port, raw in play:
                check("SetPlayBuffer", lib.SetPlayBuffer(raw, len(raw), port))
            if ports_in:
                lib.StartCapture()
            if ports_out:
                lib.StartPlayback()
            self._wait(call, lambda: (any(lib.IsPortPlaybackRunning(p) for p in ports_out) or
                                      any(lib.IsPortCaptureRunning(p) for p in ports_in)),
                       frames)
        finally:
            # A stop acts on a running direction only: start it, should nothing run yet.
            if any(lib.IsPortPlaybackRunning(p) for p in ports_out):
                lib.StartPlayback()
                lib.StopPlayback()
            if any(lib.IsPortCaptureRunning(p) for p in ports_in):
                lib.StartCapture()
                lib.StopCapture()

    # -- the helpers -----------------------------------------------------------------------

    def play(self, ports, data):
        """Plays `data` on output `ports` and waits until it has played.

        One port: `data` is its samples (bytes, array, numpy array, a list of floats; see
        tonegate.samples). Several ports (a sequence): a sequence with the data of each, or a
        2-D numpy array with a column per port."""
        ports, single = _port_list(ports)
        play, frames = self._playback_bytes(ports, data, single)
        self._stream("play", play, [], frames)

    def record(self, ports, frames, kind="float", as_numpy=False):
        """Records `frames` frames from input `ports` (one, or a sequence) and returns them:
        kind "float" (full scale), "int" (integer sample values) or "raw" (the bytes); an
        array.array ('d', 'i') or bytes, or with as_numpy a numpy array (several ports: a
        list, or with as_numpy a 2-D array with a column per port)."""
        ports, single = _port_list(ports)
        capture = self._capture_buffers(ports, frames)
        self._stream("record", [], capture, frames)
        return self._results(capture, single, kind, as_numpy)

    def playrec(self, out_ports, data, in_ports, frames=None, kind="float", as_numpy=False):
        """Plays `data` on `out_ports` while recording `in_ports`, both started together
        (capture first), and returns the recording as record() does. `frames` defaults to the
        length of the longest data played."""
        out_ports, single_out = _port_list(out_ports)
        in_ports, single_in = _port_list(in_ports)
        play, played = self._playback_bytes(out_ports, data, single_out)
        frames = played if frames is None else frames
        capture = self._capture_buffers(in_ports, frames)
        self._stream("playrec", play, capture, max(played, frames))
        return self._results(capture, single_in, kind, as_numpy)
