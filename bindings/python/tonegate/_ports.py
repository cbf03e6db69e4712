"""What the stream helpers take: ports, frame counts and lengths, checked before anything is
handed over, with messages that say what is wrong."""
import numbers

try:
    import numpy
except ImportError:  # pragma: no cover - depends on the machine
    numpy = None

LENGTH_LIMIT = 2 ** 31 - 1  # the interface's lengths are 32-bit


def port_count(lib):
    """Ports per direction of the loaded build: 32 in the 32-bit build, 64 in the 64-bit one."""
    return 32 if lib.has("PlayBuff") else 64


def is_integer(value):
    return isinstance(value, numbers.Integral) and not isinstance(value, bool)


def port_list(ports):
    """(the ports as a list of ints, whether a single port was given). A port is an int or a
    numpy integer."""
    if ports is None:
        raise TypeError("no port given (None): give a port number or a sequence of them")
    if is_integer(ports):
        return [int(ports)], True
    if isinstance(ports, (str, bytes, float)):
        raise TypeError("ports are a port number or a sequence of them, not %r" % (ports,))
    try:
        listed = list(ports)
    except TypeError:
        raise TypeError("ports are a port number or a sequence of them, not %s"
                        % type(ports).__name__) from None
    for port in listed:
        if not is_integer(port):
            raise TypeError("port %r is no integer" % (port,))
    if not listed:
        raise ValueError("no ports given")
    listed = [int(p) for p in listed]
    for port in listed:
        if listed.count(port) > 1:
            raise ValueError("port %d is given twice" % port)
    return listed, False


def frame_count(frames, what="frames"):
    """A frame count given by the caller: an integer above 0."""
    if not is_integer(frames):
        raise TypeError("%s must be an integer, not %s" % (what, type(frames).__name__))
    if frames <= 0:
        raise ValueError("a recording of %d frames" % frames)
    return int(frames)


def check_length(size, what):
    """Raises ValueError for a buffer past the interface's 32-bit length."""
    if size > LENGTH_LIMIT:
        raise ValueError("%s of %d bytes is past the library's 32-bit length limit of %d bytes "
                         "per buffer" % (what, size, LENGTH_LIMIT))
    return size


def per_port(ports, data, single):
    """Each port's data: one port's as given; several from a sequence or a 2-D numpy array
    with a column per port."""
    if single:
        return [data]
    if data is None:
        raise TypeError("no sample data (None)")
    if numpy is not None and isinstance(data, numpy.ndarray) and data.ndim == 2:
        if data.shape[1] != len(ports):
            raise ValueError("%d ports but %d columns of data" % (len(ports), data.shape[1]))
        return [data[:, k] for k in range(data.shape[1])]
    data = list(data)
    if len(data) != len(ports):
        raise ValueError("%d ports but data for %d" % (len(ports), len(data)))
    return data
