"""ASIO sample types and the conversion of sample data to and from them.

The data's own type decides its scale, whatever the channel's sample type:

| data | taken as | full scale |
|---|---|---|
| float32 / float64 (numpy, array 'f'/'d'), a list of floats | floats | 1.0 |
| int32 (numpy, array 'i', 'l' of 4 bytes), a list of Python ints | integers | 2**31 - 1 |
| int16 (numpy, array 'h') | integers | 32767 |
| int8 (numpy, array 'b') | integers | 127 |
| bytes, bytearray, numpy uint8, array 'B' | raw bytes in the channel's own format | - |

Any other type (unsigned integers wider than a byte, int64, bool, complex, str, None) is
refused with TypeError. An int16 array plays at full scale on an Int32 or Int24 channel, and a
float 0.5 is half scale on any channel. A list mixing ints and floats is floats.

Integers move between widths exactly: to a wider type by a shift, to a narrower one by
dropping the low bits (truncation toward minus infinity). Floats convert as tonegate-cli
converts them: to an integer type by truncation toward minus infinity (no dither), clipped to
the type's range (1.0 and above to the largest value), NaN to 0; Float32 targets round to the
nearest float; floats are never clipped. MSB types are written big-endian, LSB types
little-endian, on every host. The Int32 types with 16, 18, 20 or 24 significant bits hold the
sample in the low bits of the 32-bit word, sign-extended; reading one looks at the significant
bits only.

Recordings come in a dtype of the caller's choice by the same table ("float64", "float32",
"int32", "int16", "int8"), or as the channel's own integer values (kind "int") or raw bytes.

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

DTYPES = {"float64": ("d", 0), "float32": ("f", 0), "int32": ("i", 32), "int16": ("h", 16),
          "int8": ("b", 8)}  # name: (array typecode, integer bits or 0 for floats)

_ACCEPTED = ("float32/float64 (full scale 1.0), int8/int16/int32 (full scale at their largest "
             "value) or raw bytes (bytes, bytearray, uint8)")


def _refuse(what):
    raise TypeError("samples of %s cannot be played: give %s" % (what, _ACCEPTED))


def _array_kind(code, itemsize, data):
    if code in "Bc":
        return "raw", bytes(data), 0
    if code in "fd":
        return "float", data, 0
    if code in "bhil" and itemsize in (1, 2, 4):
        return "int", data, 8 * itemsize
    _refuse("array type %r (%d bytes%s)" % (code, itemsize, ", unsigned" if code.isupper() else ""))


def _kind_of(data):
    """("raw", bytes, 0), ("float", numbers, 0) or ("int", numbers, bits)."""
    if data is None:
        raise TypeError("no sample data (None)")
    if isinstance(data, (bytes, bytearray)):
        return "raw", bytes(data), 0
    if isinstance(data, str):
        raise TypeError("sample data cannot be a str")
    if numpy is not None and isinstance(data, numpy.ndarray):
        if data.ndim == 2 and data.shape[1] == 1:
            data = data[:, 0]
        if data.ndim != 1:
            raise ValueError("one channel's samples are one-dimensional (or of shape (N, 1)), "
                             "not of shape %s" % (data.shape,))
        if data.dtype == numpy.uint8:
            return "raw", data.tobytes(), 0
        if data.dtype.kind == "f" and data.dtype.itemsize in (4, 8):
            return "float", data, 0
        if data.dtype.kind == "i" and data.dtype.itemsize in (1, 2, 4):
            return "int", data, 8 * data.dtype.itemsize
        _refuse("dtype %s" % data.dtype)
    if isinstance(data, array.array):
        return _array_kind(data.typecode, data.itemsize, data)
    if isinstance(data, memoryview):
        if data.ndim > 1:
            raise ValueError("one channel's samples are one-dimensional")
        code = data.format.lstrip("@=<>!")
        if code in "Bc":
            return "raw", data.tobytes(), 0
        return _array_kind(code, data.itemsize, data.tolist())
    try:
        values = list(data)
    except TypeError:
        raise TypeError("sample data of type %s: give a sequence or an array"
                        % type(data).__name__) from None
    if values and all(type(v) is int for v in values):
        return "int", values, 32
    for v in values:
        if isinstance(v, bool) or not isinstance(v, (int, float)) and not (
                numpy is not None and isinstance(v, numpy.number)):
            raise TypeError("a sample of type %s: give numbers" % type(v).__name__)
    return "float", values, 0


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

def _limits(bits):
    top = 1 << (bits - 1)
    return top, -top, top - 1


def _floats_to_ints(bits, values):
    top, lo, hi = _limits(bits)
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


def _rescale(values, from_bits, to_bits):
    """Integers of `from_bits` significant bits at `to_bits`: shifted up exactly, or down by
    dropping the low bits (toward minus infinity)."""
    shift = to_bits - from_bits
    if numpy is not None:
        ints = numpy.asarray(values, dtype=numpy.int64)
        return ints << shift if shift >= 0 else ints >> -shift
    return [v << shift for v in values] if shift >= 0 else [v >> -shift for v in values]


def _check_int32(values):
    """Python ints are int32 samples: one outside int32 raises ValueError."""
    _top, lo, hi = _limits(32)
    for v in values:
        if not lo <= v <= hi:
            raise ValueError("sample %d is outside int32's range %d..%d (Python ints are int32 "
                             "samples, full scale at %d)" % (v, lo, hi, hi))
    return values


def _to_floats(values, bits):
    """Samples as floats at full scale 1.0 (integers of `bits` bits, or floats for bits 0)."""
    scale = 1.0 / (1 << (bits - 1)) if bits else 1.0
    if numpy is not None:
        floats = numpy.asarray(values, dtype=numpy.float64)
        return floats * scale if bits else floats
    return [float(v) * scale for v in values] if bits else list(values)


def encode(f, data):
    """The bytes that play `data` (raw bytes, or samples scaled by their own type: see the
    table above) on a channel of SampleFormat f; f may be None for raw bytes on a channel of an
    unknown type."""
    kind, values, bits = _kind_of(data)
    if kind == "raw":
        if f is not None and len(values) % f.width:
            raise ValueError("%d bytes are no whole number of %s samples (%d bytes each)"
                             % (len(values), f.name, f.width))
        return values
    if f is None:
        raise TypeError("the channel's sample type has no PCM format: give raw bytes")
    if kind == "int" and isinstance(values, list):
        _check_int32(values)
    if f.is_float:
        floats = _to_floats(values, bits)
        if numpy is not None:
            with numpy.errstate(over="ignore"):
                return floats.astype(_numpy_dtype(f)).tobytes()
        return _swap(array.array("f" if f.width == 4 else "d", floats), f.big_endian).tobytes()
    ints = _rescale(values, bits, f.bits) if kind == "int" else _floats_to_ints(f.bits, values)
    return _numpy_pack(f, ints) if numpy is not None else _pack_words(f, ints)


def decode(f, raw, kind="float", as_numpy=False, dtype=None):
    """Captured bytes of SampleFormat f: with `dtype` ("float64", "float32", "int32", "int16",
    "int8") samples at that type's scale; without it, kind "float" (float64 at full scale 1.0),
    "int" (the channel's own integer sample values, as int32) or "raw" (the bytes). An
    array.array, or a numpy array when as_numpy (numpy uint8 for raw), or bytes for raw without
    numpy."""
    if as_numpy and numpy is None:
        raise ImportError("as_numpy needs numpy")
    if kind == "raw":
        return numpy.frombuffer(raw, numpy.uint8).copy() if as_numpy else bytes(raw)
    if kind not in ("float", "int"):
        raise ValueError("kind is 'float', 'int' or 'raw', not %r" % (kind,))
    if dtype is None and kind == "float":
        dtype = "float64"
    if dtype is not None and dtype not in DTYPES:
        raise ValueError("dtype is one of %s, not %r" % (", ".join(DTYPES), dtype))
    if f is None:
        raise TypeError("the channel's sample type has no PCM format: record raw bytes")
    code, bits = DTYPES[dtype] if dtype else ("i", None)
    if f.is_float:
        if dtype is None:
            raise TypeError("a %s channel has no integer samples" % f.name)
        if numpy is not None:
            floats = numpy.frombuffer(raw, _numpy_dtype(f)).astype(numpy.float64)
        else:
            floats = _swap(array.array("f" if f.width == 4 else "d", raw), f.big_endian)
        values = floats if not bits else _floats_to_ints(bits, floats)
    else:
        ints = _numpy_unpack(f, raw) if numpy is not None else _unpack_words(f, raw)
        if bits is None:
            values = ints
        elif bits == 0:
            values = _to_floats(ints, f.bits)
        else:
            values = _rescale(ints, f.bits, bits)
    if as_numpy:
        return numpy.asarray(values, dtype=numpy.dtype(code))
    if numpy is not None:
        return array.array(code, numpy.asarray(values, numpy.dtype(code)).tobytes())
    return array.array(code, values)
