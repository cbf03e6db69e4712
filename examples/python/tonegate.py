"""tonegate.py: tonegate.dll from Python through ctypes (include/tonegate.h).

Every export uses the C calling convention (ctypes.CDLL); booleans are one byte. Use the DLL of
the interpreter's bitness. Exports marked "64" or "32" in EXPORTS exist only in that build.

    python tonegate.py path\\to\\tonegate.dll ["Tonegate Loopback"]

lists the drivers and shows what one of them reports.
"""
import ctypes
import sys
from ctypes import POINTER, c_char, c_char_p, c_double, c_int32, c_int64, c_ubyte, c_void_p

OK = 0
NOT_PRESENT = -1000  # ASE_NotPresent: no driver loaded
INVALID_PARAMETER = -998
NO_MEMORY = -994
DRIVER_STUCK = -999  # ASE_HWMalfunction: the driver's thread stayed inside a buffer switch

# GetDriverEvents bits
EVENT_RESET_REQUEST = 0x01
EVENT_RESYNC_REQUEST = 0x02
EVENT_LATENCIES_CHANGED = 0x04
EVENT_BUFFER_SIZE_CHANGE = 0x08
EVENT_SAMPLE_RATE_CHANGED = 0x10
EVENT_OVERLOAD = 0x20
EVENT_SWITCH_WITHOUT_STREAM = 0x40

CAPTURE_REPLACED = 1  # QueueCaptureBuffer replaced a queued buffer capture had not reached
DRIVER_LIST_NULL_BUFFER = -5001
DRIVER_LIST_NO_ENTRY = -5003


class ChannelInfo(ctypes.Structure):
    """ASIOChannelInfo: set channel and isInput, the call fills the rest."""
    _pack_ = 4
    _fields_ = [("channel", c_int32), ("isInput", c_int32), ("isActive", c_int32),
                ("channelGroup", c_int32), ("type", c_int32), ("name", c_char * 32)]


class BuffEntry(ctypes.Structure):
    """One entry of the batch calls (32-bit build)."""
    _pack_ = 4
    _fields_ = [("buffer", c_void_p), ("len", c_int32), ("port", c_int32)]


BOOL = c_ubyte  # one byte, 1 or 0

# name: (result type, argument types, builds)
EXPORTS = {
    "getAsioDriverCount": (c_int32, [], "both"),
    "getAsioDriverName": (c_int32, [c_int32, c_char_p], "both"),  # buffer of >= 32 bytes
    "loadAsioDriver": (BOOL, [c_char_p], "both"),
    "releaseAsioDriver": (None, [], "both"),
    "Initialize": (c_int32, [], "both"),
    "SetSampleRate": (c_int32, [c_double], "both"),
    "Finish": (c_int32, [], "both"),
    "GetInputChannelCount": (c_int32, [], "both"),
    "GetOutputChannelCount": (c_int32, [], "both"),
    "GetBufferSizeMin": (c_int32, [], "both"),
    "GetBufferSizeMax": (c_int32, [], "both"),
    "GetBufferSizePreferred": (c_int32, [], "both"),
    "GetCurrentSampleRate": (c_double, [], "both"),
    "GetInputLatency": (c_int32, [], "both"),
    "GetOutputLatency": (c_int32, [], "both"),
    "ASIOControlPanel": (c_int32, [], "both"),
    "ASIOGetChannelInfo": (c_int32, [POINTER(ChannelInfo)], "both"),
    "GetCurrentSampleRateInt": (c_int32, [], "64"),
    "Prepare": (c_int32, [], "both"),
    "GetDriverEvents": (c_int32, [], "both"),
    "GetDriverReportedSampleRate": (c_double, [], "both"),
    "GetSwitchCount": (c_int64, [], "both"),
    "RefreshLatencies": (c_int32, [], "both"),
    "SetPlayBuffer": (c_int32, [c_void_p, c_int32, c_int32], "both"),
    "SetCaptureBuffer": (c_int32, [c_void_p, c_int32, c_int32], "both"),
    "StartPlayback": (None, [], "both"),
    "StartCapture": (None, [], "both"),
    "StopPlayback": (None, [], "both"),
    "StopCapture": (None, [], "both"),
    "IsCaptureRunning": (BOOL, [], "both"),
    "IsPortPlaybackRunning": (BOOL, [c_int32], "both"),
    "IsPortCaptureRunning": (BOOL, [c_int32], "both"),
    "QueueCaptureBuffer": (c_int32, [c_void_p, c_int32, c_int32], "both"),
    "GetCaptureProgress": (c_int32, [c_int32, POINTER(c_int32)], "both"),
    "GetCaptureOverrun": (c_int64, [c_int32], "both"),
    "IsPlaybackRunning": (BOOL, [], "64"),
    "PlayBuff": (c_int32, [POINTER(BuffEntry), c_int32], "32"),
    "CaptureBuff": (c_int32, [POINTER(BuffEntry), c_int32], "32"),
    "IsKvcardInsert": (BOOL, [], "both"),
    "GetProductNum": (c_int32, [], "64"),
    "GetManufacturerName": (BOOL, [c_char_p, c_int32], "64"),
    "GetProductName": (BOOL, [c_char_p, c_int32], "64"),
    "GetProductSerial": (BOOL, [c_char_p, c_int32], "64"),
    "GetProductVersion": (BOOL, [c_char_p], "64"),  # buffer of >= 6 bytes
}


def load(path):
    """The DLL with the signature of every export it has; missing ones are left out."""
    dll = ctypes.CDLL(path)
    for name, (restype, argtypes, _builds) in EXPORTS.items():
        try:
            fn = getattr(dll, name)
        except AttributeError:
            continue
        fn.restype = restype
        fn.argtypes = argtypes
    return dll


def main(argv):
    dll = load(argv[1])
    names = []
    for i in range(dll.getAsioDriverCount()):
        buf = ctypes.create_string_buffer(32)
        if dll.getAsioDriverName(i, buf) == OK:
            names.append(buf.value)
            print(i, buf.value.decode())
    name = argv[2].encode() if len(argv) > 2 else (names[0] if names else b"")
    if not dll.loadAsioDriver(name):
        sys.exit("cannot load %r" % name)
    try:
        result = dll.Initialize()
        if result != OK:
            sys.exit("Initialize failed: %d" % result)
        print("%d inputs, %d outputs, %d frames per buffer, %.0f Hz" % (
            dll.GetInputChannelCount(), dll.GetOutputChannelCount(),
            dll.GetBufferSizePreferred(), dll.GetCurrentSampleRate()))
        for is_input, count in ((0, dll.GetOutputChannelCount()), (1, dll.GetInputChannelCount())):
            for channel in range(count):
                info = ChannelInfo(channel=channel, isInput=is_input)
                dll.ASIOGetChannelInfo(ctypes.byref(info))
                print("input" if is_input else "output", channel, info.name.decode(), "type", info.type)
    finally:
        dll.releaseAsioDriver()


if __name__ == "__main__":
    main(sys.argv)
