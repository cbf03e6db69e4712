"""The Pythonic layer over the flat interface: the driver list and a Driver that loads,
initialises, prepares, streams and finishes one ASIO driver."""
import atexit
import collections
import ctypes
import enum
import threading
import weakref

from . import _held, _names, _text, samples
from ._library import library
from ._native import DRIVER_STUCK, EVENT_LATENCIES_CHANGED, ChannelInfo
from ._streams import Streams
from .errors import DriverChanged, DriverLoadError, check

BufferSizes = collections.namedtuple("BufferSizes", "min max preferred")


class Event(enum.IntFlag):
    """What the driver said since the last Driver.events(): the TONEGATE_EVENT_* bits."""
    RESET_REQUEST = 0x01  # release, load, initialise and prepare again: Driver.reset()
    RESYNC_REQUEST = 0x02  # it lost samples or the clock jumped
    LATENCIES_CHANGED = 0x04  # read again by the Driver as it sees it
    BUFFER_SIZE_CHANGE = 0x08  # as for a reset request
    SAMPLE_RATE_CHANGED = 0x10  # Driver.reported_sample_rate has the new rate
    OVERLOAD = 0x20  # it missed a period
    SWITCH_WITHOUT_STREAM = 0x40  # a buffer switch while no stream was prepared (ignored)


def _listed():
    """The bytes of every listed driver name."""
    lib = library()
    names = []
    for index in range(lib.getAsioDriverCount()):
        raw = ctypes.create_string_buffer(_names.FORM_BYTES)
        if lib.getAsioDriverName(index, raw) == 0:
            names.append(raw.value)
    return names


def drivers():
    """The ASIO drivers registered for this process's bitness, by name (str, in the library's
    32-byte name form: a name of 32 bytes or more is its first 28 bytes and "...")."""
    return [_text.decode(raw) for raw in _listed()]


def _serialized(lib, cache={}):  # pylint: disable=dangerous-default-value
    """The one _Serialized of a loaded library."""
    if lib not in cache:
        cache[lib] = _Serialized(lib)
    return cache[lib]


class _Serialized:
    """The library with each export called under one lock: a play, record or playrec running
    on its own thread and the caller's own calls take turns, as the library expects."""

    _lock = threading.RLock()

    def __init__(self, lib):
        self._lib = lib

    def has(self, name):
        return self._lib.has(name)

    def __getattr__(self, name):
        fn = getattr(self._lib, name)
        lock = self._lock

        def call(*args):
            with lock:
                return fn(*args)
        self.__dict__[name] = call
        return call


class Channel(collections.namedtuple("Channel", "index is_input name group type is_active")):
    """One channel as the driver describes it: `type` is the ASIO sample type value."""

    @property
    def format(self):
        """Its samples.SampleFormat, None for a type without a PCM width."""
        return samples.sample_format(self.type)

    @property
    def type_name(self):
        return samples.type_name(self.type)


class Driver(Streams):
    """One ASIO driver, as a context manager:

        with tonegate.Driver("Tonegate Loopback") as driver:
            recording = driver.playrec(0, tone, 0)

    Entering loads the driver, initialises it, sets `sample_rate` if given and prepares the
    stream (the driver then runs); leaving stops what still runs, finishes the stream and
    releases the driver. A process drives one driver at a time; one left open at the
    interpreter's exit is finished then. The name is matched as tonegate-cli matches it: as
    drivers() lists it, or its full name, in any case.

    While a stream helper waits, it calls `poll()` between looks at the ports; by default it
    sleeps a fraction of a period and gives up with StreamStalled once the driver has stopped
    switching buffers. A test on a stepped simulated device passes a poll that steps it.
    """

    _current = None  # the Driver that holds the library's one driver

    def __init__(self, name, sample_rate=None, poll=None):
        if name is None:
            raise TypeError("no driver name (None): give one that tonegate.drivers() lists")
        self.name = name
        self._rate = sample_rate
        self._poll = poll
        self._loaded = False
        self._prepared = False
        self._raw = None
        self._events = 0
        self._streams = weakref.WeakSet()  # open capture and playback streams

    # -- life ------------------------------------------------------------------------------

    def open(self):
        """Loads, initialises, sets the rate and prepares; returns self."""
        if Driver._current is not None:
            raise RuntimeError("%r is open: a process drives one driver at a time"
                               % Driver._current.name)
        try:
            self._raw = _names.resolve(self.name, _listed())
        except UnicodeEncodeError as error:
            raise DriverLoadError(self.name, "the system's code page cannot hold %r"
                                  % error.object[error.start:error.end]) from None
        self._load()
        try:
            self._start()
        except BaseException:
            self._release(quietly=True)
            raise
        return self

    def _load(self):
        if not library().loadAsioDriver(self._raw):
            raise DriverLoadError(self.name)
        Driver._current, self._loaded = self, True

    def _start(self):
        lib = self._lib()
        check("Initialize", lib.Initialize())
        if self._rate is not None:
            check("SetSampleRate", lib.SetSampleRate(float(self._rate)))
        self.prepare()

    def prepare(self):
        """Creates the driver's buffers and starts it (done by open(); again after finish())."""
        lib = self._lib()
        self._prepared = True
        self._events = 0
        check("Prepare", lib.Prepare())

    def finish(self):
        """Stops the driver and disposes of its buffers; every port ends. ASE_HWMalfunction
        (the driver's stop failed, or its thread is stuck inside a buffer switch and its buffers
        were left) keeps the stream prepared: finish() again once the driver has come back."""
        lib = self._lib()
        self._end_streams()
        if self._prepared:
            code = lib.Finish()
            self._prepared = code == DRIVER_STUCK
            check("Finish", code)
            _held.sweep(lib)  # every port is empty now

    def reset(self):
        """Takes the driver down and brings it up again, as a reset request asks: finishes,
        releases the driver, loads it again, initialises it, sets the rate given to the Driver
        (or set_sample_rate) and prepares. Raises DriverChanged (the stream runs) when the
        channels came back with other names or types; DriverLoadError (the driver closed) when
        it does not load again."""
        before = self._channel_list()
        self.finish()
        library().releaseAsioDriver()
        self._loaded = self._prepared = False
        Driver._current = None
        self._load()
        try:
            self._start()
        except BaseException:
            self._release(quietly=True)
            raise
        after = self._channel_list()
        if after != before:
            raise DriverChanged(before, after)

    def _channel_list(self):
        return [(c.is_input, c.index, c.name, c.type) for c in self.outputs + self.inputs]

    def set_sample_rate(self, rate):
        """Sets the driver's rate: finishes the stream, sets the rate, prepares again. A
        reset() sets it again."""
        self.finish()
        check("SetSampleRate", self._lib().SetSampleRate(float(rate)))
        self._rate = rate
        self.prepare()

    def is_sample_rate_supported(self, rate):
        """Whether the driver runs at `rate`: it is tried (the stream finishes, the rate is set
        and the driver's own rate set back, and the stream is prepared again), so ask before
        handing anything over."""
        lib = self._lib()
        current = lib.GetCurrentSampleRate()
        if float(rate) == current:
            return True
        self.finish()
        try:
            supported = lib.SetSampleRate(float(rate)) == 0
            if supported:
                check("SetSampleRate", lib.SetSampleRate(current))
        finally:
            self.prepare()
        return supported

    def _end_streams(self):
        """Stops the play, record or playrec running on its own and every open stream."""
        self.stop()
        for stream in list(self._streams):
            stream.abort()

    def close(self):
        """Finishes the stream and releases the driver, whatever Finish reported; raises what
        it reported after the release."""
        self._release(quietly=False)

    def _release(self, quietly):
        if not self._loaded:
            return
        try:
            if quietly:
                try:
                    self._end_streams()
                except Exception:  # pylint: disable=broad-except
                    pass  # the driver goes all the same
                if self._prepared:
                    self._prepared = False
                    library().Finish()
            else:
                self.finish()
        finally:
            library().releaseAsioDriver()
            self._loaded = False
            self._prepared = False
            Driver._current = None

    def __enter__(self):
        return self.open()

    def __exit__(self, kind, value, traceback):
        self._release(quietly=kind is not None)

    def __repr__(self):
        return "<tonegate.Driver %r%s>" % (self.name, "" if self._loaded else " (closed)")

    # -- what the driver reports --------------------------------------------------------------

    def _lib(self):
        if not self._loaded:
            raise RuntimeError("the driver %r is not open" % self.name)
        return _serialized(library())

    @property
    def sample_rate(self):
        return self._lib().GetCurrentSampleRate()

    @property
    def buffer_sizes(self):
        lib = self._lib()
        return BufferSizes(lib.GetBufferSizeMin(), lib.GetBufferSizeMax(),
                           lib.GetBufferSizePreferred())

    @property
    def buffer_size(self):
        """Frames per period: the preferred size, at which the stream runs."""
        return self._lib().GetBufferSizePreferred()

    @property
    def input_latency(self):
        """Frames, as the driver reported them once it had started, or later when it said
        that they changed."""
        self._note_events()
        return self._lib().GetInputLatency()

    @property
    def output_latency(self):
        self._note_events()
        return self._lib().GetOutputLatency()

    def _note_events(self):
        """Takes the driver's events into the Driver's own (events() hands them out), and
        reads the latencies again when the driver said that they changed."""
        lib = self._lib()
        bits = lib.GetDriverEvents()
        if bits & EVENT_LATENCIES_CHANGED:
            lib.RefreshLatencies()  # a driver that fails keeps the figures it gave before
        self._events |= bits

    def _output_latency_periods(self):
        """Periods until the driver has played a frame it got."""
        period = self._lib().GetBufferSizePreferred()
        return -(-self.output_latency // period) if period > 0 else 0

    @property
    def switch_count(self):
        """Buffer switches since the last Prepare: each moved every running port on by one
        period of buffer_size frames."""
        return self._lib().GetSwitchCount()

    @property
    def reported_sample_rate(self):
        """The rate the driver reported last (Event.SAMPLE_RATE_CHANGED), None before any."""
        return self._lib().GetDriverReportedSampleRate() or None

    def events(self):
        """The Event bits noted since the last call (which clears them)."""
        self._note_events()
        events, self._events = self._events, 0
        return Event(events)

    def refresh_latencies(self):
        """Reads the driver's latencies again; returns (input_latency, output_latency)."""
        check("RefreshLatencies", self._lib().RefreshLatencies())
        return self.input_latency, self.output_latency

    def channel(self, is_input, index):
        """The Channel of input or output `index`."""
        info = ChannelInfo(channel=index, isInput=1 if is_input else 0)
        check("ASIOGetChannelInfo", self._lib().ASIOGetChannelInfo(ctypes.byref(info)))
        return Channel(index, bool(is_input), _text.decode(info.name), info.channelGroup,
                       info.type, bool(info.isActive))

    @property
    def outputs(self):
        return [self.channel(False, k) for k in range(self._lib().GetOutputChannelCount())]

    @property
    def inputs(self):
        return [self.channel(True, k) for k in range(self._lib().GetInputChannelCount())]

    def control_panel(self):
        check("ASIOControlPanel", self._lib().ASIOControlPanel())


@atexit.register
def _finish_at_exit():
    """A driver left open is finished before the interpreter (and the library) goes away."""
    if Driver._current is not None:
        Driver._current._release(quietly=True)
