"""ASIO sample types and the conversion of sample data to and from them.

Playback data may be given as
- bytes, bytearray, or a one-byte array (array 'b'/'B', numpy int8/uint8): raw bytes in the
  channel's own format, passed on as they are;
- floats at full scale (array 'f'/'d', numpy float arrays, a list or tuple of numbers):
  converted to the channel's type;
- integers (array 'h'/'i'/'l'/'q' and their unsigned kinds, numpy integer arrays wider than a
  byte): sample values of the channel's integer type (for Int32LSB24, -2**23 to 2**23 - 1),
  packed into its width and byte order.

Conversion follows tonegate-cli: integers map to [-1, 1) exactly (value / 2**(bits - 1)),
floats pass through. Converting a float to an integer type truncates toward minus infinity
(no dither) and clips to the type's range (1.0 and above to the largest value); NaN becomes 0.
Float32 targets round to the nearest float; floats are never clipped. MSB types are written
big-endian, LSB types little-endian, on every host. The Int32 types with 16, 18, 20 or 24
significant bits hold the sample in the low bits of the 32-bit word, sign-extended; reading one
looks at the significant bits only.

numpy is optional: when it is installed it does the work, with the same results.
"""
import array
import collections
import math
import sys

try:
    import numpy
except ImportError:  # pragma: no cover - depends on the machine
    numpy = None

SampleFormat = collections.namedtuple("SampleFormat", "type name width bits is_float big_endian")
SampleFormat.__doc__ = """An ASIO sample type: its value, name ("Int32LSB24"), bytes per sample,
significant bits (32 or 64 for floats), whether it is a float type and whether big-endian."""

FORMATS = {f.type: f for f in (
    SampleFormat(0, "Int16MSB", 2, 16, False, True),
    SampleFormat(1, "Int24MSB", 3, 24, False, True),
    SampleFormat(2, "Int32MSB", 4, 32, False, True),
    SampleFormat(3, "Float32MSB", 4, 32, True, True),
    SampleFormat(4, "Float64MSB", 8, 64, True, True),
    SampleFormat(8, "Int32MSB16", 4, 16, False, True),
    SampleFormat(9, "Int32MSB18", 4, 18, False, True),
    SampleFormat(10, "Int32MSB20", 4, 20, False, True),
    SampleFormat(11, "Int32MSB24", 4, 24, False, True),
    SampleFormat(16, "Int16LSB", 2, 16, False, False),
    SampleFormat(17, "Int24LSB", 3, 24, False, False),
    SampleFormat(18, "Int32LSB", 4, 32, False, False),
    SampleFormat(19, "Float32LSB", 4, 32, True, False),
    SampleFormat(20, "Float64LSB", 8, 64, True, False),
    SampleFormat(24, "Int32LSB16", 4, 16, False, False),
    SampleFormat(25, "Int32LSB18", 4, 18, False, False),
    SampleFormat(26, "Int32LSB20", 4, 20, False, False),
    SampleFormat(27, "Int32LSB24", 4, 24, False, False),
)}

_BIG_HOST = sys.byteorder == "big"


def sample_format(sample_type):
    """The SampleFormat of an ASIO sample type value, None for one without a PCM width (DSD,
    unknown)."""
    return FORMATS.get(sample_type)


def type_name(sample_type):
    """"Int32LSB24", or "type 32" for a type without a format."""
    f = FORMATS.get(sample_type)
    return f.name if f else "type %d" % sample_type


# -- what the caller gave ------------------------------------------------------------------

def _kind_of(data):
    """("raw", bytes), ("float", numbers) or ("int", numbers)."""
    if isinstance(data, (bytes, bytearray)):
        return "raw", bytes(data)
    if isinstance(data, str):
        raise TypeError("sample data cannot be a str")
    if numpy is not None and isinstance(data, numpy.ndarray):
        if data.ndim != 1:
            raise ValueError("one channel's samples are one-dimensional, not of shape %s"
                             % (data.shape,))
        if data.dtype.kind == "f":
            return "float", data
        if data.dtype.kind in "iu":
            return ("raw", data.tobytes()) if data.dtype.itemsize == 1 else ("int", data)
        raise TypeError("samples of dtype %s" % data.dtype)
    if isinstance(data, array.array):
        code = data.typecode
    elif isinstance(data, memoryview):
        if data.ndim > 1:
            raise ValueError("one channel's samples are one-dimensional")
        code = data.format.lstrip("@=<>!")
        data = data.tolist() if code not in "bBc" else data.tobytes()
    else:
        return "float", data
    if code in "bBc":
        return "raw", bytes(data)
    if code in "fd":
        return "float", data
    if code in "hHiIlLqQ":
        return "int", data
    raise TypeError("samples of array type %r" % code)


# -- packing and unpacking integer words -----------------------------------------------------

def _swap(words, big_endian):
    if big_endian != _BIG_HOST:
        words.byteswap()
    return words


def _pack_words(f, values):
    """Integer sample values (already in range) as bytes of format f."""
    if f.width == 2:
        return _swap(array.array("h", values), f.big_endian).tobytes()
    words = array.array("i", values)
    if f.width == 4:
        return _swap(words, f.big_endian).tobytes()
    little = _swap(words, False).tobytes()  # 24-bit: the low three bytes of each word
    out = bytearray(len(words) * 3)
    for i, k in enumerate((2, 1, 0) if f.big_endian else (0, 1, 2)):
        out[i::3] = little[k::4]
    return bytes(out)


def _unpack_words(f, raw):
    """The integer sample values of raw bytes of format f (significant bits, sign-extended)."""
    if f.width == 2:
        return list(_swap(array.array("h", raw), f.big_endian))
    if f.width == 3:  # into the top three bytes of a word: the sign comes along
        n = len(raw) // 3
        little = bytearray(n * 4)
        for i, k in enumerate((2, 1, 0) if f.big_endian else (0, 1, 2)):
            little[k + 1::4] = raw[i::3]
        return [w >> 8 for w in _swap(array.array("i", bytes(little)), False)]
    words = _swap(array.array("i", raw), f.big_endian)
    if f.bits == 32:
        return list(words)
    mask, sign = (1 << f.bits) - 1, 1 << (f.bits - 1)
    return [((w & mask) ^ sign) - sign for w in words]


def _numpy_dtype(f, width=None):
    code = {2: "i2", 4: "i4"}[width or f.width] if not f.is_float else {4: "f4", 8: "f8"}[f.width]
    return numpy.dtype((">" if f.big_endian else "<") + code)


def _numpy_pack(f, values):
    values = numpy.asarray(values, dtype=numpy.int64)
    if f.width != 3:
        return values.astype(_numpy_dtype(f)).tobytes()
    words = values.astype("<i4").view(numpy.uint8).reshape(-1, 4)
    return (words[:, 2::-1] if f.big_endian else words[:, :3]).tobytes()


def _numpy_unpack(f, raw):
    if f.width == 3:
        b = numpy.frombuffer(raw, numpy.uint8).reshape(-1, 3)
        words = numpy.zeros((len(b), 4), numpy.uint8)
        words[:, 1:] = b[:, ::-1] if f.big_endian else b
        return words.view("<i4").reshape(-1).astype(numpy.int64) >> 8
    words = numpy.frombuffer(raw, _numpy_dtype(f)).astype(numpy.int64)
    if f.bits == 32 or f.width == 2:
        return words
    mask, sign = (1 << f.bits) - 1, 1 << (f.bits - 1)
    return ((words & mask) ^ sign) - sign


# -- conversion ------------------------------------------------------------------------------

def _limits(f):
    top = 1 << (f.bits - 1)
    return top, -top, top - 1


def _floats_to_ints(f, values):
    top, lo, hi = _limits(f)
    if numpy is not None:
        with numpy.errstate(over="ignore", invalid="ignore"):
            scaled = numpy.floor(numpy.asarray(values, dtype=numpy.float64) * float(top))
        scaled[numpy.isnan(scaled)] = 0
        return numpy.clip(scaled, lo, hi).astype(numpy.int64)
    out = []
    for x in values:
        v = float(x) * top
        out.append(0 if v != v else hi if v >= top else lo if v < -top else int(math.floor(v)))
    return out


def _check_range(f, values):
    _top, lo, hi = _limits(f)
    if numpy is not None and isinstance(values, numpy.ndarray):
        bad = (values < lo) | (values > hi)
        if bad.any():
            raise ValueError("sample %d is outside %s's range %d..%d"
                             % (int(values[bad][0]), f.name, lo, hi))
        return values
    for v in values:
        if not lo <= v <= hi:
            raise ValueError("sample %d is outside %s's range %d..%d" % (v, f.name, lo, hi))
    return values


def encode(f, data):
    """The bytes that play `data` (raw bytes, floats or integer samples) on a channel of
    SampleFormat f; f may be None for raw bytes on a channel of an unknown type."""
    kind, values = _kind_of(data)
    if kind == "raw":
        if f is not None and len(values) % f.width:
            raise ValueError("%d bytes are no whole number of %s samples (%d bytes each)"
                             % (len(values), f.name, f.width))
        return values
    if f is None:
        raise TypeError("the channel's sample type has no PCM format: give raw bytes")
    if f.is_float:
        if kind == "int":
            raise TypeError("integer samples for a %s channel: give floats" % f.name)
        if numpy is not None:
            with numpy.errstate(over="ignore"):
                floats = numpy.asarray(values, dtype=numpy.float64).astype(_numpy_dtype(f))
            return floats.tobytes()
        return _swap(array.array("f" if f.width == 4 else "d", values), f.big_endian).tobytes()
    if kind == "int" and numpy is not None:
        values = numpy.asarray(values, dtype=numpy.int64)
    ints = _floats_to_ints(f, values) if kind == "float" else _check_range(f, values)
    return _numpy_pack(f, ints) if numpy is not None else _pack_words(f, ints)


def decode(f, raw, kind="float", as_numpy=False):
    """Captured bytes of SampleFormat f as "float" (full scale), "int" (sample values of an
    integer type) or "raw" (the bytes); an array.array ('d' or 'i'), a numpy array when
    as_numpy (numpy uint8 for raw), or bytes for raw without numpy."""
    if as_numpy and numpy is None:
        raise ImportError("as_numpy needs numpy")
    if kind == "raw":
        return numpy.frombuffer(raw, numpy.uint8).copy() if as_numpy else bytes(raw)
    if kind not in ("float", "int"):
        raise ValueError("kind is 'float', 'int' or 'raw', not %r" % (kind,))
    if f is None:
        raise TypeError("the channel's sample type has no PCM format: record raw bytes")
    if f.is_float:
        if kind == "int":
            raise TypeError("a %s channel has no integer samples" % f.name)
        if numpy is not None:
            values = numpy.frombuffer(raw, _numpy_dtype(f)).astype(numpy.float64)
        else:
            values = _swap(array.array("f" if f.width == 4 else "d", raw), f.big_endian)
    else:
        values = _numpy_unpack(f, raw) if numpy is not None else _unpack_words(f, raw)
        if kind == "float":
            scale = 1.0 / (1 << (f.bits - 1))
            values = values * scale if numpy is not None else [v * scale for v in values]
    if as_numpy:
        return numpy.asarray(values, dtype=numpy.float64 if kind == "float" else numpy.int32)
    if numpy is not None:
        return array.array("d" if kind == "float" else "i",
                           numpy.asarray(values, numpy.float64 if kind == "float"
                                         else numpy.int32).tobytes())
    return array.array("d" if kind == "float" else "i", values)
