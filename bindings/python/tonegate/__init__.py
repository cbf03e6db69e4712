"""tonegate for Python: one ASIO driver through tonegate.dll, in pure Python (ctypes).

    import tonegate
    print(tonegate.drivers())
    with tonegate.Driver("Tonegate Loopback") as driver:
        print(driver.sample_rate, [c.name for c in driver.outputs])
        driver.play(0, [0.5, -0.5] * 24000)           # floats at 1.0, int16 at 32767, ...
        recording = driver.record(0, 48000)           # array('d') at full scale
        both = driver.playrec(0, tone, 0)             # play while recording
        driver.record(0, 48000, blocking=False)       # filled as it arrives; driver.wait()
        with driver.capture(0, 4800) as stream:       # gapless, of any length
            for block in stream: ...
        with driver.playback(0) as stream:            # gapless output of any length
            stream.write(block)

The DLL is the one the wheel carries, or the one TONEGATE_LIBRARY or use_library() names.
Every failing call raises TonegateError with the result's ASIO name. The flat interface itself
is tonegate.library() (see tonegate._native). tonegate.__version__ is the release's version.
"""
import os as _os

from ._library import ENVIRONMENT_VARIABLE, library, library_path, use_library
from .capture import CaptureOverrun, CaptureStream
from .card import card_count, card_present, card_texts
from .driver import BufferSizes, Channel, Driver, Event, drivers
from .errors import DriverChanged, DriverLoadError, StreamStalled, TonegateError, result_name
from .playback import PlaybackStream, PlaybackUnderrun
from .samples import FORMATS, SampleFormat, sample_format, type_name

try:
    from ._version import __version__  # written into the wheel
except ImportError:  # a checkout of the source tree: its VERSION file
    try:
        with open(_os.path.join(_os.path.dirname(__file__), "..", "..", "..", "VERSION")) as _f:
            __version__ = _f.read().strip()
    except OSError:
        __version__ = "unknown"

__all__ = [
    "BufferSizes", "CaptureOverrun", "CaptureStream", "Channel", "Driver", "DriverChanged",
    "DriverLoadError", "ENVIRONMENT_VARIABLE", "Event", "FORMATS", "PlaybackStream",
    "PlaybackUnderrun", "SampleFormat", "StreamStalled", "TonegateError", "card_count",
    "card_present", "card_texts", "drivers", "library", "library_path", "result_name",
    "sample_format", "type_name", "use_library",
]
