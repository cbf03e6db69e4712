"""The stream helpers of a Driver: play, record and playrec over the ports of the flat
interface (waiting, or running on their own with wait(), stop() and active), and capture() and
playback() for streams of any length (tonegate.capture, tonegate.playback)."""
import ctypes
import threading
import time

from . import _held, _interrupts, samples
from ._ports import check_length, frame_count, per_port, port_count, port_list
from .capture import CaptureStream
from .errors import StreamStalled, check
from .playback import PlaybackStream

try:
    import numpy
except ImportError:  # pragma: no cover - depends on the machine
    numpy = None


class Recording:
    """The arrays a recording fills as its frames arrive: one per port (a list, or with numpy
    one 2-D array with a column per port), decoded as the caller asked."""

    def __init__(self, formats, frames, single, kind, dtype, as_numpy):
        self._formats, self._kind, self._dtype, self._as_numpy = formats, kind, dtype, as_numpy
        empty = [samples.decode(f, bytes(frames * f.width), kind, as_numpy, dtype)
                 for f in formats]
        if kind == "raw" and not as_numpy:
            empty = [bytearray(e) for e in empty]
        self._columns = not single and as_numpy and kind != "raw"
        if single:
            self.value = empty[0]
        elif self._columns:
            self.value = numpy.stack(empty, axis=1)
        else:
            self.value = empty
        self._arrays = empty if not self._columns else [self.value[:, k]
                                                        for k in range(len(formats))]

    def fill(self, k, raw, start, stop):
        """Frames start..stop of port k from their bytes."""
        f = self._formats[k]
        values = samples.decode(f, raw[start * f.width:stop * f.width], self._kind,
                                self._as_numpy, self._dtype)
        if self._kind == "raw":  # raw recordings count bytes
            start, stop = start * f.width, stop * f.width
        self._arrays[k][start:stop] = values

    def result(self):
        return bytes(self.value) if isinstance(self.value, bytearray) else (
            [bytes(v) if isinstance(v, bytearray) else v for v in self.value]
            if isinstance(self.value, list) else self.value)


class Transfer:
    """One play, record or playrec: arms the capture buffers, hands the playback data over,
    starts capture, then playback, and waits for every port and then for the output latency.
    Whatever is still armed or running when it ends is stopped (an armed capture that never
    started is disarmed by starting and stopping it), so no capture buffer is written afterwards;
    a buffer whose port a stuck driver still holds is kept alive (tonegate._held)."""

    def __init__(self, driver, call, play, capture, frames, recording):
        self._driver, self.call = driver, call
        self._play, self._capture, self._frames = play, capture, frames
        self.recording = recording
        self._filled = [0] * len(capture)
        self.captures = bool(capture)
        self._stopping = threading.Event()
        self._thread = None
        self._error = None
        self.done = False

    # -- running ---------------------------------------------------------------------------

    def run(self):
        lib = self._driver._lib()
        ports_out = [p for p, _raw in self._play]
        ports_in = [p for p, _f, _buffer in self._capture]
        finished = False
        try:
            _held.sweep(lib)
            for port, _f, buffer in self._capture:
                check("SetCaptureBuffer", lib.SetCaptureBuffer(buffer, len(buffer), port))
            for port, raw in self._play:
                check("SetPlayBuffer", lib.SetPlayBuffer(raw, len(raw), port))
            if ports_in:
                lib.StartCapture()
            if ports_out:
                lib.StartPlayback()

            def busy():
                self._fill(lib)
                return not self._stopping.is_set() and (
                    any(lib.IsPortPlaybackRunning(p) for p in ports_out) or
                    any(lib.IsPortCaptureRunning(p) for p in ports_in))
            self._driver._wait(self.call, busy, self._frames)
            if ports_out and not self._stopping.is_set():  # the driver plays the last frame
                self._driver._wait_switches(self.call, self._driver._output_latency_periods())
            finished = True
        finally:
            with _interrupts.held_back():  # a second Ctrl+C waits for the stop to keep its word
                stuck = self._end(lib, ports_out, ports_in)
                self.done = True
                if stuck:
                    _held.report(stuck, raising=finished)

    def _fill(self, lib, final=False):
        if self.recording is None:
            return
        for k, (port, f, buffer) in enumerate(self._capture):
            total = len(buffer) // f.width
            if final or not lib.IsPortCaptureRunning(port):
                now = total
            else:
                frames = ctypes.c_int32(0)
                now = total if lib.GetCaptureProgress(port, ctypes.byref(frames)) > 0 else \
                    min(frames.value, total)
            if now > self._filled[k]:
                self.recording.fill(k, buffer.raw, self._filled[k], now)
                self._filled[k] = now

    def _end(self, lib, ports_out, ports_in):
        """Stops what still runs or is armed; returns the inputs a stuck driver still holds."""
        if any(lib.IsPortPlaybackRunning(p) for p in ports_out):
            lib.StartPlayback()  # a stop acts on a running direction only
            lib.StopPlayback()
        if any(lib.IsPortCaptureRunning(p) for p in ports_in):
            lib.StartCapture()
            lib.StopCapture()
        stuck = [p for p, _f, buffer in self._capture if _held.hold(lib, p, buffer)]
        if not stuck:
            self._fill(lib, final=True)
        return stuck

    # -- on its own thread -----------------------------------------------------------------

    def start(self):
        def body():
            try:
                self.run()
            except BaseException as error:  # handed to wait()
                self._error = error
        self._thread = threading.Thread(target=body, name="tonegate " + self.call, daemon=True)
        self._thread.start()

    @property
    def active(self):
        return not self.done

    def wait(self):
        """Waits for the end; raises what ended it early. Returns the recording (None for a
        play)."""
        if self._thread is not None:
            self._thread.join()
        if self._error is not None:
            error, self._error = self._error, None
            raise error
        return self.recording.result() if self.recording is not None else None

    def stop(self):
        """Ends it at once: the ports are stopped and the recording holds what arrived."""
        self._stopping.set()
        if self._thread is not None:
            self._thread.join()


class Streams:
    """Mixed into Driver: needs _lib(), channel(), _poll and _output_latency_periods()."""

    _transfer = None  # the play, record or playrec running on its own

    # -- ports and their formats -----------------------------------------------------------

    def _port_format(self, is_input, port):
        """The SampleFormat of a port's channel: each port moves samples of its own channel's
        width. A port past the build's ports, a port without a channel, or one whose type has
        no width (the library never moves it) raises ValueError."""
        lib = self._lib()
        what = "input" if is_input else "output"
        limit = port_count(lib)
        if port >= limit:
            raise ValueError("%s %d is past the %d ports per direction of this build (0 to %d)"
                             % (what, port, limit, limit - 1))
        count = lib.GetInputChannelCount() if is_input else lib.GetOutputChannelCount()
        if not 0 <= port < count:
            raise ValueError("%s %d: the driver has %d %ss" % (what, port, count, what))
        channel = self.channel(is_input, port)
        if channel.format is None:
            raise ValueError("%s %d is of %s, which has no sample width: the library does not "
                             "move it" % (what, port, channel.type_name))
        return channel.format

    def _playback_bytes(self, ports, data, single):
        """[(port, bytes)] and the frames of the longest; nothing is handed over yet."""
        play, frames = [], 0
        for port, samples_ in zip(ports, per_port(ports, data, single)):
            f = self._port_format(False, port)
            raw = samples.encode(f, samples_)
            check_length(len(raw), "output %d's data" % port)
            play.append((port, raw))
            frames = max(frames, len(raw) // f.width)
        return play, frames

    def _capture_alone(self, call):
        """A capture stops as a whole (StopCapture ends every input's), so that the end of a
        capture stream would end any other capture silently, and a record cut short a stream's
        inputs: while a capture stream runs, nothing else captures (RuntimeError), nor does a
        capture stream start while a record or playrec runs."""
        others = [s for s in self._streams if isinstance(s, CaptureStream) and s._running]
        if others:
            raise RuntimeError("%s: a capture stream of input %s runs, and capture stops as a "
                               "whole: stop it first, or capture every input in one stream"
                               % (call, ", ".join(str(p) for p in others[0]._ports)))
        if call == "capture" and self.active and self._transfer.captures:
            raise RuntimeError("capture: a %s runs, and capture stops as a whole: wait for "
                               "it or stop it first" % self._transfer.call)

    def _capture_buffers(self, ports, frames):
        """[(port, format, buffer)] for `frames` frames each; nothing is armed yet."""
        formats = [self._port_format(True, port) for port in ports]
        for port, f in zip(ports, formats):
            check_length(frames * f.width, "a recording of %d frames on input %d" % (frames, port))
        return [(port, f, ctypes.create_string_buffer(frames * f.width))
                for port, f in zip(ports, formats)]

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

    def _wait_switches(self, call, periods):
        """Waits until `periods` more buffer switches have come (their time, without
        GetSwitchCount)."""
        lib = self._lib()
        if periods <= 0:
            return
        if not lib.has("GetSwitchCount"):
            time.sleep(periods * lib.GetBufferSizePreferred() / (lib.GetCurrentSampleRate() or
                                                                 48000.0))
            return
        target = lib.GetSwitchCount() + periods
        self._wait(call, lambda: lib.GetSwitchCount() < target, periods)

    # -- the helpers -----------------------------------------------------------------------

    def _run(self, transfer, blocking):
        self.stop()
        if blocking:
            transfer.run()
            return transfer.recording.result() if transfer.recording is not None else None
        self._transfer = transfer
        transfer.start()
        return transfer.recording.value if transfer.recording is not None else None

    def play(self, ports, data, blocking=True):
        """Plays `data` on output `ports` and returns once the driver has played the last
        frame (it got it and its output latency has passed).

        One port: `data` is its samples (bytes, an array, a numpy array of one dimension or of
        shape (N, 1), a list; the data's type decides its scale, see tonegate.samples). Several
        ports (a sequence): a sequence with the data of each, or a 2-D numpy array with a
        column per port. With blocking=False it returns at once: wait(), stop(), active."""
        ports, single = port_list(ports)
        play, frames = self._playback_bytes(ports, data, single)
        return self._run(Transfer(self, "play", play, [], frames, None), blocking)

    def record(self, ports, frames, dtype=None, kind="float", as_numpy=False, blocking=True):
        """Records `frames` frames from input `ports` (one, or a sequence) and returns them in
        `dtype` ("float64", the default, "float32", "int32", "int16", "int8"), or kind "int"
        (the channel's own integer values) or "raw" (the bytes); an array.array or bytes, or
        with as_numpy a numpy array (several ports: a list, or with as_numpy a 2-D array with a
        column per port). With blocking=False it returns the recording at once, filled as the
        frames arrive: wait() returns it complete."""
        ports, single = port_list(ports)
        self._capture_alone("record")
        frames = frame_count(frames)
        capture = self._capture_buffers(ports, frames)
        recording = Recording([f for _p, f, _b in capture], frames, single, kind, dtype, as_numpy)
        return self._run(Transfer(self, "record", [], capture, frames, recording), blocking)

    def playrec(self, out_ports, data, in_ports, frames=None, dtype=None, kind="float",
                as_numpy=False, blocking=True):
        """Plays `data` on `out_ports` while recording `in_ports`, both started together
        (capture first), and returns the recording as record() does, once the driver has
        played the last frame. `frames` defaults to the length of the longest data played."""
        out_ports, single_out = port_list(out_ports)
        in_ports, single_in = port_list(in_ports)
        self._capture_alone("playrec")
        play, played = self._playback_bytes(out_ports, data, single_out)
        frames = played if frames is None else frame_count(frames)
        if frames <= 0:
            raise ValueError("a recording of %d frames" % frames)
        capture = self._capture_buffers(in_ports, frames)
        recording = Recording([f for _p, f, _b in capture], frames, single_in, kind, dtype,
                              as_numpy)
        transfer = Transfer(self, "playrec", play, capture, max(played, frames), recording)
        return self._run(transfer, blocking)

    @property
    def active(self):
        """Whether a play, record or playrec started with blocking=False still runs."""
        return self._transfer is not None and self._transfer.active

    def wait(self):
        """Waits for the play, record or playrec started with blocking=False and returns its
        recording (None for a play, or when none was started); raises what ended it early."""
        transfer = self._transfer
        if transfer is None:
            return None
        try:
            return transfer.wait()
        finally:
            if self._transfer is transfer:
                self._transfer = None

    def stop(self):
        """Ends a play, record or playrec started with blocking=False at once (its recording
        keeps what arrived); nothing when none runs."""
        transfer, self._transfer = self._transfer, None
        if transfer is not None:
            transfer.stop()

    def capture(self, ports, block_frames=None, dtype=None, kind="float", as_numpy=False,
                strict=True):
        """Starts a continuous, gapless capture of input `ports` (one, or a sequence) and
        returns its CaptureStream: iterate it for blocks of `block_frames` frames (by default
        whole periods of at least a tenth of a second), or read(frames); stop() or leaving a
        `with` block ends it. Blocks decode as record() decodes. With strict, frames lost
        because a block was taken too late raise CaptureOverrun, on the take after the one
        that found the loss, without costing a block (see tonegate.capture). One capture runs
        at a time: RuntimeError while a capture stream, a record or a playrec runs."""
        ports, single = port_list(ports)
        self._capture_alone("capture")
        if block_frames is None:
            block_frames = self._default_block()
        block_frames = frame_count(block_frames, "block_frames")
        return CaptureStream(self, ports, single, block_frames, kind, as_numpy, strict, dtype)

    def playback(self, ports, chunk_frames=None, strict=True):
        """Starts a gapless output stream on output `ports` (one, or a sequence) and returns its
        PlaybackStream: write(block) hands samples over as play() takes them, write_from(blocks)
        each block of an iterable; close() or leaving a `with` block plays to the last frame.
        Blocks go to the library in chunks of `chunk_frames` (by default whole periods of at
        least a tenth of a second, at least two periods). See tonegate.playback."""
        ports, single = port_list(ports)
        if chunk_frames is None:
            chunk_frames = self._default_block(least=2)
        chunk_frames = frame_count(chunk_frames, "chunk_frames")
        return PlaybackStream(self, ports, single, chunk_frames, strict)

    def _default_block(self, least=1):
        """Whole periods of at least a tenth of a second, and at least `least` periods."""
        lib = self._lib()
        period = lib.GetBufferSizePreferred()
        periods = -(-int(lib.GetCurrentSampleRate() / 10) // period)
        return max(least, periods) * period

