"""The Pythonic layer over the flat interface: the driver list and a Driver that loads,
initialises, prepares, streams and finishes one ASIO driver."""
import collections
import ctypes
import enum

from . import _text, samples
from ._library import library
from ._native import DRIVER_STUCK, ChannelInfo
from ._streams import Streams
from .errors import DriverLoadError, check

BufferSizes = collections.namedtuple("BufferSizes", "min max preferred")


class Event(enum.IntFlag):
    """What the driver said since the last Driver.events(): the TONEGATE_EVENT_* bits."""
    RESET_REQUEST = 0x01  # Finish, Initialize and Prepare again: Driver.reset()
    RESYNC_REQUEST = 0x02  # it lost samples or the clock jumped
    LATENCIES_CHANGED = 0x04  # Driver.refresh_latencies()
    BUFFER_SIZE_CHANGE = 0x08  # as for a reset request
    SAMPLE_RATE_CHANGED = 0x10  # Driver.reported_sample_rate has the new rate
    OVERLOAD = 0x20  # it missed a period
    SWITCH_WITHOUT_STREAM = 0x40  # a buffer switch while no stream was prepared (ignored)


_listed = {}  # name as str -> the bytes the library listed it as


def drivers():
    """The ASIO drivers registered for this process's bitness, by name (str, in the library's
    32-byte name form: a name of 32 bytes or more is its first 28 bytes and "...")."""
    lib = library()
    names = []
    for index in range(lib.getAsioDriverCount()):
        raw = ctypes.create_string_buffer(32)
        if lib.getAsioDriverName(index, raw) == 0:
            name = _text.decode(raw.value)
            _listed[name] = raw.value
            names.append(name)
    return names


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

    Entering loads the driver (by its name as drivers() lists it), initialises it, sets
    `sample_rate` if given and prepares the stream (the driver then runs); leaving finishes the
    stream and releases the driver. A process drives one driver at a time.

    While a stream helper waits, it calls `poll()` between looks at the ports; by default it
    sleeps a fraction of a period and gives up with StreamStalled once the driver has stopped
    switching buffers. A test on a stepped simulated device passes a poll that steps it.
    """

    _current = None  # the Driver that holds the library's one driver

    def __init__(self, name, sample_rate=None, poll=None):
        self.name = name
        self._rate = sample_rate
        self._poll = poll
        self._loaded = False
        self._prepared = False

    # -- life ------------------------------------------------------------------------------

    def open(self):
        """Loads, initialises, sets the rate and prepares; returns self."""
        if Driver._current is not None:
            raise RuntimeError("%r is open: a process drives one driver at a time"
                               % Driver._current.name)
        lib = library()
        raw = self.name if isinstance(self.name, bytes) else _listed.get(self.name)
        if raw is None:
            raw = _text.encode(self.name)
        if not lib.loadAsioDriver(raw):
            raise DriverLoadError(self.name)
        Driver._current, self._loaded = self, True
        try:
            check("Initialize", lib.Initialize())
            if self._rate is not None:
                check("SetSampleRate", lib.SetSampleRate(float(self._rate)))
            self.prepare()
        except BaseException:
            self._release(quietly=True)
            raise
        return self

    def prepare(self):
        """Creates the driver's buffers and starts it (done by open(); again after finish())."""
        lib = self._lib()
        self._prepared = True
        check("Prepare", lib.Prepare())

    def finish(self):
        """Stops the driver and disposes of its buffers; every port ends. ASE_HWMalfunction
        (the driver's stop failed, or its thread is stuck inside a buffer switch and its buffers
        were left) keeps the stream prepared: finish() again once the driver has come back."""
        lib = self._lib()
        if self._prepared:
            code = lib.Finish()
            self._prepared = code == DRIVER_STUCK
            check("Finish", code)

    def reset(self):
        """Finishes, initialises and prepares again, as a reset request asks."""
        self.finish()
        check("Initialize", self._lib().Initialize())
        self.prepare()

    def set_sample_rate(self, rate):
        """Sets the driver's rate: finishes the stream, sets the rate, prepares again."""
        self.finish()
        check("SetSampleRate", self._lib().SetSampleRate(float(rate)))
        self.prepare()

    def close(self):
        """Finishes the stream and releases the driver, whatever Finish reported; raises what
        it reported after the release."""
        self._release(quietly=False)

    def _release(self, quietly):
        if not self._loaded:
            return
        try:
            if quietly:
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
        return library()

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
        """Frames, as the driver reported them at Prepare."""
        return self._lib().GetInputLatency()

    @property
    def output_latency(self):
        return self._lib().GetOutputLatency()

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
        return Event(self._lib().GetDriverEvents())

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
