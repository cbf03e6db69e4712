"""Ctrl+C held back over a few library calls that belong together: a KeyboardInterrupt between
two of them (Python raises it right after the call during which the Ctrl+C came) would leave
some ports' buffers handed back to the library and others not, or a stop that ran out of time
without keeping the buffers that a stuck driver may still write."""
import contextlib
import signal
import threading


@contextlib.contextmanager
def held_back():
    """Runs the block with SIGINT noted instead of acted on; a SIGINT that came meanwhile is
    acted on as the handler in place would have acted (by default: KeyboardInterrupt) once the
    block has ended. Outside the main thread, where Python runs no signal handler, and where the
    handler is not Python's to restore, nothing is held back."""
    previous = signal.getsignal(signal.SIGINT)
    if threading.current_thread() is not threading.main_thread() or previous is None:
        yield
        return
    came = []
    signal.signal(signal.SIGINT, lambda signum, frame: came.append(frame))
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, previous)
        if came and callable(previous):
            previous(signal.SIGINT, came[0])
        elif came and previous == signal.SIG_DFL:
            signal.raise_signal(signal.SIGINT)
