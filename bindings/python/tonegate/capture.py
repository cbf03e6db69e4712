"""Continuous capture: gapless, of any length, through the library's queued capture buffers
(QueueCaptureBuffer, GetCaptureProgress, GetCaptureOverrun).

    with driver.capture(0, block_frames=4800) as stream:
        for block in stream:              # array('d') of 4800 frames each, in order, no gap
            save(block)
            if enough: break
    print(stream.overrun)                 # frames lost because a block was taken too late

Each port captures into two buffers of one block in turn: while one fills, the other waits
queued behind it; taking a block queues its buffer again. A consumer that takes blocks later
than one block's time after they completed loses frames: they are counted in `overrun`, and
with strict=True (the default) CaptureOverrun tells of it without costing a block: the take
that finds the loss (the library counts a gap once capture resumes after it) hands its block
over as usual, the next take raises CaptureOverrun instead of taking a block, and the take after
that goes on. No captured frame is ever thrown away: a Ctrl+C (KeyboardInterrupt) during a
take ends it once every port's buffer is queued again, and the next take hands over its blocks.
"""
import ctypes
import weakref

from . import _held, _interrupts, samples
from ._ports import check_length
from .errors import TonegateError, check

try:
    import numpy
except ImportError:  # pragma: no cover - depends on the machine
    numpy = None

CAPTURE_REPLACED = 1


class CaptureOverrun(Exception):
    """Frames were lost between two blocks: `frames` per port since the stream started."""

    def __init__(self, frames):
        self.frames = frames
        super().__init__("capture overran: %s frames lost (a block was taken too late)"
                         % ", ".join(str(f) for f in frames))


class CaptureStream:
    """A running continuous capture of one input port or several (Driver.capture)."""

    def __init__(self, driver, ports, single, block_frames, kind, as_numpy, strict, dtype=None):
        if block_frames <= 0:
            raise ValueError("blocks of %d frames" % block_frames)
        self._driver = driver
        self._ports = ports
        self._single = single
        self._kind, self._as_numpy, self._strict, self._dtype = kind, as_numpy, strict, dtype
        self.block_frames = block_frames
        self._formats = [driver._port_format(True, p) for p in ports]
        for port, f in zip(ports, self._formats):
            check_length(block_frames * f.width, "a block of %d frames on input %d"
                         % (block_frames, port))
        self._overrun = None  # a CaptureOverrun for the next take
        self._ready = None  # the blocks of a take that a Ctrl+C ended, for the next take
        self._buffers = [[ctypes.create_string_buffer(block_frames * f.width) for _ in range(2)]
                         for f in self._formats]
        self._taken = 0
        self._pending = [bytearray() for _ in ports]  # read()'s bytes not yet handed out
        self._running = False
        lib = self._driver._lib()
        _held.sweep(lib)
        # Dropped without a stop, the stream leaves its ports capturing into its buffers: they
        # are then kept alive until their ports answer 0.
        self._dropped = weakref.finalize(self, _held.hold_all, lib, ports, self._buffers)
        self._lost_before = [lib.GetCaptureOverrun(p) for p in ports]
        self._reported = [0] * len(ports)
        try:
            for port, (first, second) in zip(ports, self._buffers):
                # Armed afresh (progress from 0, no gap counted from an earlier take), then the
                # second block queued behind.
                check("SetCaptureBuffer", lib.SetCaptureBuffer(first, len(first), port))
                check("QueueCaptureBuffer", lib.QueueCaptureBuffer(second, len(second), port))
            self._running = True
            lib.StartCapture()
        except BaseException:
            self.abort()
            raise
        driver._streams.add(self)

    # -- taking blocks ---------------------------------------------------------------------

    def _lost(self):
        lib = self._driver._lib()
        return [lib.GetCaptureOverrun(p) - before for p, before in zip(self._ports,
                                                                       self._lost_before)]

    @property
    def overrun(self):
        """Frames lost since the stream started, per port (an int for one port)."""
        lost = self._lost()
        return lost[0] if self._single else lost

    def _untaken(self, port):
        """Blocks that the port completed and the stream has not taken (the library counts
        them in 32 bits, which a long take of short blocks passes)."""
        return (self._driver._lib().GetCaptureProgress(port, None) - self._taken) % 2 ** 32

    def _take_raw(self, pending=None):
        """The next block's bytes of every port, waiting for them; with `pending` (a bytearray
        per port) they are appended there as well, in the same step."""
        if not self._running:
            raise RuntimeError("the capture stream is stopped")
        if self._ready is None:  # else: the blocks of a take that a Ctrl+C ended
            self._take_next()
        with _interrupts.held_back():
            blocks, self._ready = self._ready, None
            if pending is not None:
                for bytes_, raw in zip(pending, blocks):
                    bytes_ += raw
        return blocks

    def _take_next(self):
        """Takes the next block of every port into _ready."""
        if self._overrun is not None:
            overrun, self._overrun = self._overrun, None
            raise overrun
        lib = self._driver._lib()
        self._driver._wait("capture", lambda: any(self._untaken(p) == 0 for p in self._ports),
                           self.block_frames)
        # Every port's block taken and its buffer queued again, or none: a Ctrl+C meanwhile
        # ends the take once it is whole, and the next take hands its blocks over.
        with _interrupts.held_back():
            blocks = []
            for port, buffers in zip(self._ports, self._buffers):
                buffer = buffers[self._taken % 2]
                blocks.append(buffer.raw)
                code = lib.QueueCaptureBuffer(buffer, len(buffer), port)
                if code == CAPTURE_REPLACED:  # a buffer queued that capture had not reached
                    raise TonegateError("QueueCaptureBuffer", code,
                                        "a queued buffer was replaced")
                check("QueueCaptureBuffer", code)
            self._taken += 1
            if not lib.IsCaptureRunning():  # a port ran full with nothing queued: go on
                lib.StartCapture()
            lost = self._lost()
            if self._strict and lost != self._reported:
                self._reported = list(lost)
                self._overrun = CaptureOverrun(lost)  # the gap lies after this block
            self._ready = blocks

    def _decoded(self, raws):
        results = [samples.decode(f, raw, self._kind, self._as_numpy, self._dtype)
                   for f, raw in zip(self._formats, raws)]
        if self._single:
            return results[0]
        if self._as_numpy and self._kind != "raw":
            return numpy.stack(results, axis=1)
        return results

    def __iter__(self):
        return self

    def __next__(self):
        """The next block of block_frames frames (decoded as record() decodes)."""
        return self._decoded(self._take_raw())

    def read(self, frames):
        """Exactly `frames` frames, continuing where the last read or block ended."""
        sizes = [frames * f.width for f in self._formats]
        while len(self._pending[0]) < sizes[0]:
            self._take_raw(self._pending)
        with _interrupts.held_back():  # every port's frames handed out, or none
            out = []
            for k, size in enumerate(sizes):
                out.append(bytes(self._pending[k][:size]))
                del self._pending[k][:size]
        return self._decoded(out)

    # -- the end ---------------------------------------------------------------------------

    def stop(self):
        """Ends the capture: once this returns, no buffer of the stream is written again (a
        buffer whose port a stuck driver still holds is kept alive, and the stuck driver is
        reported: TonegateError, ASE_HWMalfunction)."""
        self._stop(raising=True)

    def _stop(self, raising):
        lib = self._driver._lib()
        with _interrupts.held_back():  # a second Ctrl+C waits for the stop to keep its word
            running, self._running = self._running, False
            if running or any(lib.IsPortCaptureRunning(p) for p in self._ports):
                lib.StartCapture()  # a stop acts on a running direction only
                lib.StopCapture()
            stuck = [port for port, pair in zip(self._ports, self._buffers)
                     if _held.hold(lib, port, pair)]
            self._dropped.detach()
            if stuck:
                _held.report(stuck, raising=raising and running)

    def abort(self):
        """Stops without raising (a stuck driver is then only warned about)."""
        self._stop(raising=False)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        if kind is None:
            self.stop()
            return
        self.abort()  # the exception on its way says more
