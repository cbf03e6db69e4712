"""Which tonegate library the package uses, loaded once per process.

In order: the one given to use_library(); the path in the environment variable
TONEGATE_LIBRARY; the tonegate.dll that the wheel carries beside this file (the DLL of the
interpreter's bitness); tonegate.dll where Windows finds it for ctypes (the interpreter's
folder, System32, the folders given to os.add_dll_directory; not PATH), libtonegate.so on the
loader's path elsewhere.
"""
import os
import sys

from . import _native

ENVIRONMENT_VARIABLE = "TONEGATE_LIBRARY"
_BUNDLED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tonegate.dll")

_chosen = None
_loaded = None


def library_path():
    """The path of the library the package loads (or has loaded)."""
    if _loaded is not None:
        return _loaded.path
    if _chosen:
        return _chosen
    if os.environ.get(ENVIRONMENT_VARIABLE):
        return os.environ[ENVIRONMENT_VARIABLE]
    if sys.platform == "win32":
        return _BUNDLED if os.path.exists(_BUNDLED) else "tonegate.dll"
    return "libtonegate.so"


def use_library(path):
    """Chooses the library by path. Call it before the first use: a process keeps the library
    it has loaded (the library holds the driver list for the life of the process)."""
    global _chosen
    if _loaded is not None and os.path.abspath(path) != os.path.abspath(_loaded.path):
        raise RuntimeError("tonegate already uses %s" % _loaded.path)
    _chosen = path


def library():
    """The loaded library (a tonegate._native.Library), loading it on first use."""
    global _loaded
    if _loaded is None:
        path = library_path()
        try:
            _loaded = _native.Library(path)
        except OSError as error:
            bits = 64 if sys.maxsize > 2 ** 32 else 32
            raise OSError("cannot load the tonegate library %s (%s); this interpreter needs the "
                          "%d-bit build, set %s to choose it"
                          % (path, error, bits, ENVIRONMENT_VARIABLE)) from error
    return _loaded
