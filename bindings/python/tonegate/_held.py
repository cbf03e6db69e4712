"""Capture buffers that a stuck driver may still write: kept alive, never freed or reused.

A stop whose bounded wait ran out (the driver's thread held inside a buffer switch) returns
with the port still in the switch's hands, and IsPortCaptureRunning answers 1 for it until the
switch lets go. Whatever buffer such a port was given stays here until its port answers 0; so
do the buffers of a capture stream dropped without a stop, whose ports capture on until they
run full."""
import warnings

from ._native import DRIVER_STUCK
from .errors import TonegateError

_held = []  # (port, the buffers it was given)


def hold(lib, port, buffers):
    """Keeps the ctypes `buffers` of capture `port` (one, or a list) alive while the port
    answers 1; returns whether it had to."""
    if not lib.IsPortCaptureRunning(port):
        return False
    _held.append((port, buffers if isinstance(buffers, list) else [buffers]))
    return True


def hold_all(lib, ports, buffers):
    """hold() for each port with its buffers."""
    for port, kept in zip(ports, buffers):
        hold(lib, port, kept)


def sweep(lib):
    """Lets go of the buffers whose ports answer 0 again."""
    _held[:] = [(port, kept) for port, kept in _held if lib.IsPortCaptureRunning(port)]


def held():
    """(buffers kept, their bytes)."""
    kept = [buffer for _port, buffers in _held for buffer in buffers]
    return len(kept), sum(len(buffer) for buffer in kept)


def report(ports, raising):
    """Says that the driver is stuck: raises TonegateError (ASE_HWMalfunction) when `raising`,
    else (another exception is on its way) warns."""
    text = ("the driver's thread is stuck inside a buffer switch: the capture buffers of input "
            "%s are kept alive (%d buffers, %d bytes kept) until their ports are idle"
            % (", ".join(str(p) for p in ports), *held()))
    if raising:
        raise TonegateError("StopCapture", DRIVER_STUCK, text)
    warnings.warn(text, RuntimeWarning, stacklevel=3)
