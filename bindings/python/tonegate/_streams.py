"""The stream helpers of a Driver: play, record and playrec over the ports of the flat
interface, waiting by polling, and capture() for continuous capture (tonegate.capture)."""
import ctypes
import time

from . import samples
from .capture import CaptureStream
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

    def _port_format(self, is_input, port):
        """The SampleFormat of a port's channel: each port moves samples of its own channel's
        width. A port without a channel, or whose type has no width (the library never moves
        it), raises ValueError."""
        lib = self._lib()
        count = lib.GetInputChannelCount() if is_input else lib.GetOutputChannelCount()
        what = "input" if is_input else "output"
        if not 0 <= port < count:
            raise ValueError("%s %d: the driver has %d %ss" % (what, port, count, what))
        channel = self.channel(is_input, port)
        if channel.format is None:
            raise ValueError("%s %d is of %s, which has no sample width: the library does not "
                             "move it" % (what, port, channel.type_name))
        return channel.format

    # -- handing over ----------------------------------------------------------------------

    def _playback_bytes(self, ports, data, single):
        """[(port, bytes)] and the frames of the longest; nothing is handed over yet."""
        play, frames = [], 0
        for port, samples_ in zip(ports, _per_port(ports, data, single)):
            f = self._port_format(False, port)
            raw = samples.encode(f, samples_)
            play.append((port, raw))
            frames = max(frames, len(raw) // f.width)
        return play, frames

    def _capture_buffers(self, ports, frames):
        """[(port, format, buffer)] for `frames` frames each; nothing is armed yet."""
        if frames <= 0:
            raise ValueError("a recording of %d frames" % frames)
        capture = []
        for port in ports:
            f = self._port_format(True, port)
            capture.append((port, f, ctypes.create_string_buffer(frames * f.width)))
        return capture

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
        """Polls until busy() is false. Without a poll of the caller's it sleeps a quarter
        period between looks, and gives up once no buffer switch has come for a second and
        four periods (a library without GetSwitchCount: once twice the data's time and the
        latencies have passed, with two seconds to spare)."""
        lib = self._lib()
        rate = lib.GetCurrentSampleRate() or 48000.0
        period = lib.GetBufferSizePreferred() / rate
        counted = lib.has("GetSwitchCount")
        patience = 1.0 + 4 * period
        if not counted:
            patience = 2.0 + 2.0 * (frames + lib.GetInputLatency() + lib.GetOutputLatency()) / rate
        count, since = lib.GetSwitchCount() if counted else 0, time.monotonic()
        while busy():
            if self._poll is not None:
                self._poll()
                continue
            now = time.monotonic()
            if counted and lib.GetSwitchCount() != count:
                count, since = lib.GetSwitchCount(), now
            elif now - since > patience:
                raise StreamStalled(call, "no buffer switch for %.1f s: the driver stopped "
                                          "switching buffers" % patience)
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

    def capture(self, ports, block_frames=None, kind="float", as_numpy=False, strict=True):
        """Starts a continuous, gapless capture of input `ports` (one, or a sequence) and
        returns its CaptureStream: iterate it for blocks of `block_frames` frames (by default
        whole periods of at least a tenth of a second), or read(frames); stop() or leaving a
        `with` block ends it. Blocks decode as record() decodes. With strict, a block taken too
        late for the frames after it raises CaptureOverrun (see tonegate.capture)."""
        ports, single = _port_list(ports)
        if block_frames is None:
            period = self._lib().GetBufferSizePreferred()
            periods = -(-int(self._lib().GetCurrentSampleRate() / 10) // period)
            block_frames = max(1, periods) * period
        return CaptureStream(self, ports, single, block_frames, kind, as_numpy, strict)
