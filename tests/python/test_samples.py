"""Sample conversion: the data's own type decides its scale (floats at 1.0, int8/int16/int32 at
their largest value), floats into every type by the rules tonegate-cli follows, captured bytes
back in the dtype asked for; with numpy and without it alike."""
import array
import math

import numpy
import pytest

from tonegate import samples

F = samples.FORMATS
VALUES = [0.0, 0.5, -0.5, 1.0, -1.0, 2.0, -2.0, math.nan, 0.99999, -1e-9, math.inf]


@pytest.fixture(params=["numpy", "pure"])
def path(request, monkeypatch):
    """Each test once with numpy doing the work and once without it."""
    if request.param == "pure":
        monkeypatch.setattr(samples, "numpy", None)
    return request.param


def words(width, big, *values):
    return b"".join(v.to_bytes(width, "big" if big else "little", signed=True) for v in values)


# VALUES in each type: truncation toward minus infinity, clipping, NaN to 0.
EXPECTED = {
    "Int16LSB": words(2, False, 0, 0x4000, -0x4000, 0x7FFF, -0x8000, 0x7FFF, -0x8000, 0,
                      32767, -1, 0x7FFF),
    "Int16MSB": words(2, True, 0, 0x4000, -0x4000, 0x7FFF, -0x8000, 0x7FFF, -0x8000, 0,
                      32767, -1, 0x7FFF),
    "Int24LSB": words(3, False, 0, 0x400000, -0x400000, 0x7FFFFF, -0x800000, 0x7FFFFF,
                      -0x800000, 0, 8388524, -1, 0x7FFFFF),
    "Int24MSB": words(3, True, 0, 0x400000, -0x400000, 0x7FFFFF, -0x800000, 0x7FFFFF,
                      -0x800000, 0, 8388524, -1, 0x7FFFFF),
    "Int32LSB": words(4, False, 0, 1 << 30, -(1 << 30), 0x7FFFFFFF, -(1 << 31), 0x7FFFFFFF,
                      -(1 << 31), 0, 2147462173, -3, 0x7FFFFFFF),
    "Int32MSB20": words(4, True, 0, 1 << 18, -(1 << 18), 0x7FFFF, -(1 << 19), 0x7FFFF,
                        -(1 << 19), 0, 524282, -1, 0x7FFFF),
    "Int32LSB16": words(4, False, 0, 0x4000, -0x4000, 0x7FFF, -0x8000, 0x7FFF, -0x8000, 0,
                        32767, -1, 0x7FFF),
    "Float32LSB": array.array("f", VALUES).tobytes(),
    "Float64MSB": b"".join(
        (numpy.array([v], ">f8")).tobytes() for v in VALUES),
}


@pytest.mark.parametrize("name", sorted(EXPECTED))
def test_floats_convert_to_each_type_as_the_cli_converts_them(name, path):
    assert samples.encode(samples.FORMATS[next(t for t, f in F.items() if f.name == name)],
                          VALUES) == EXPECTED[name]


def by_name(name):
    return next(f for f in F.values() if f.name == name)


@pytest.mark.parametrize("f", list(F.values()), ids=lambda f: f.name)
def test_every_integer_sample_comes_back_as_it_went(f, path):
    if f.is_float:
        values = [0.0, 0.25, -1.5, 2.0 ** 100, -0.0]
        back = samples.decode(f, samples.encode(f, values))
        assert list(back) == values
        return
    top = 1 << (f.bits - 1)
    values = [0, 1, -1, top - 1, -top, top // 3, -top // 7]
    as_int32 = [v << (32 - f.bits) for v in values]  # the channel's samples at int32's scale
    raw = samples.encode(f, array.array("i", as_int32))
    assert len(raw) == len(values) * f.width
    assert list(samples.decode(f, raw, "int")) == values
    assert list(samples.decode(f, raw)) == [v / top for v in values]
    assert list(samples.decode(f, raw, dtype="int32")) == as_int32


# (data, channel type, the word it plays as): the data's type decides the scale.
SCALES = [
    (array.array("h", [32767, -32768, 16384]), "Int32LSB", [0x7FFF0000, -(1 << 31), 1 << 30]),
    (array.array("h", [32767, -1]), "Int24LSB", [0x7FFF00, -0x100]),
    (array.array("h", [32767, -1]), "Int16LSB", [32767, -1]),
    (array.array("i", [0x7FFFFFFF, -1, 0x12345678]), "Int16LSB", [32767, -1, 0x1234]),
    (array.array("b", [127, -128]), "Int16LSB", [0x7F00, -0x8000]),
    ([1 << 30, -1], "Int16LSB", [0x4000, -1]),                    # Python ints are int32
    ([1 << 30, 0.5], "Int16LSB", [0x7FFF, 0x4000]),               # a float among them: floats
    (array.array("h", [16384, -32768]), "Float32LSB", [0.5, -1.0]),
    (array.array("i", [1 << 30]), "Float64MSB", [0.5]),
    ([0.5, -0.25], "Int32LSB20", [1 << 18, -(1 << 17)]),
    (array.array("h", [-32768]), "Int32LSB20", [-(1 << 19)]),
]


@pytest.mark.parametrize("data, name, expected", SCALES,
                         ids=["%s-%d" % (c[1], k) for k, c in enumerate(SCALES)])
def test_the_datas_own_type_decides_its_scale_whatever_the_channel(data, name, expected, path):
    f = by_name(name)
    raw = samples.encode(f, data)
    kind = "float" if f.is_float else "int"
    assert list(samples.decode(f, raw, kind)) == expected
    if path == "numpy" and isinstance(data, array.array):
        assert samples.encode(f, numpy.array(data)) == raw


def test_the_numpy_dtypes_scale_as_their_arrays_do():
    f = by_name("Int32LSB")
    for dtype, full in (("int8", 127), ("int16", 32767), ("int32", 2 ** 31 - 1)):
        raw = samples.encode(f, numpy.array([full, -full - 1], dtype))
        assert samples.decode(f, raw, dtype=dtype).tolist() == [full, -full - 1]
        assert samples.decode(f, raw)[1] == -1.0
    column = numpy.array([[0.5], [-0.5]], numpy.float32)  # (N, 1): one port's samples
    assert samples.encode(f, column) == samples.encode(f, [0.5, -0.5])


@pytest.mark.parametrize("name, raw, dtype, expected", [
    ("Int24LSB", bytes.fromhex("ffff7f" "000080"), "int16", [32767, -32768]),  # low bits dropped
    ("Int24LSB", bytes.fromhex("010000"), "int32", [0x100]),
    ("Int16MSB", bytes.fromhex("4000"), "float32", [0.5]),
    ("Int16MSB", bytes.fromhex("c000"), "int8", [-64]),
    ("Float32LSB", array.array("f", [0.5, 2.0, -3.0]).tobytes(), "int16", [16384, 32767, -32768]),
    ("Float64LSB", array.array("d", [math.nan, -1e-9]).tobytes(), "int32", [0, -3]),
])
def test_recordings_in_the_dtype_asked_for(name, raw, dtype, expected, path):
    back = samples.decode(by_name(name), raw, dtype=dtype)
    assert list(back) == expected
    assert back.typecode == samples.DTYPES[dtype][0]
    if path == "numpy":
        as_numpy = samples.decode(by_name(name), raw, dtype=dtype, as_numpy=True)
        assert as_numpy.dtype == numpy.dtype(dtype) and as_numpy.tolist() == expected


@pytest.mark.parametrize("name, raw, value", [
    ("Int32LSB24", bytes.fromhex("ffff7fab"), 0x7FFFFF),  # bits above the 24 are not read
    ("Int32MSB16", bytes.fromhex("12348000"), -0x8000),
    ("Int24MSB", bytes.fromhex("800001"), -0x7FFFFF),
])
def test_reading_looks_at_the_significant_bits_only(name, raw, value, path):
    assert list(samples.decode(by_name(name), raw, "int")) == [value]


def test_every_kind_of_data_gives_the_same_bytes(path):
    f = by_name("Int16LSB")
    raw = words(2, False, 0x4000, -0x2000)
    as_floats = [0.5, -0.25]
    kinds = [raw, bytearray(raw), memoryview(raw), array.array("B", raw), as_floats,
             tuple(as_floats), array.array("d", as_floats), array.array("f", as_floats),
             memoryview(array.array("d", as_floats)), array.array("h", [0x4000, -0x2000]),
             [0x4000 << 16, -0x2000 << 16], array.array("i", [0x4000 << 16, -0x2000 << 16])]
    if path == "numpy":
        kinds += [numpy.frombuffer(raw, numpy.uint8), numpy.array(as_floats, numpy.float32),
                  numpy.array([0x4000, -0x2000], "i2")]
    for data in kinds:
        assert samples.encode(f, data) == raw, type(data)


def test_recordings_come_as_array_numpy_or_bytes(path):
    f = by_name("Int24LSB")
    raw = words(3, False, 0x400000, -1)
    floats = samples.decode(f, raw)
    assert isinstance(floats, array.array) and floats.typecode == "d"
    assert list(floats) == [0.5, -1 / (1 << 23)]
    ints = samples.decode(f, raw, "int")
    assert ints.typecode == "i" and list(ints) == [0x400000, -1]
    assert samples.decode(f, raw, "raw") == raw


def test_recordings_as_numpy_arrays():
    f = by_name("Int32MSB")
    raw = words(4, True, 1 << 30, -(1 << 31))
    assert samples.decode(f, raw, as_numpy=True).tolist() == [0.5, -1.0]
    ints = samples.decode(f, raw, "int", as_numpy=True)
    assert ints.dtype == numpy.int32 and ints.tolist() == [1 << 30, -(1 << 31)]
    assert samples.decode(f, raw, "raw", as_numpy=True).tobytes() == raw


@pytest.mark.parametrize("name, data, error, message", [
    ("Int16LSB", b"\x00\x01\x02", ValueError, "no whole number"),
    ("Int16LSB", array.array("H", [1]), TypeError, "unsigned"),
    ("Int16LSB", array.array("q", [1]), TypeError, "array type 'q'"),
    ("Int16LSB", [1 << 31], ValueError, "outside int32's range"),
    ("Int16LSB", [True, False], TypeError, "bool"),
    ("Int16LSB", [0.5, "x"], TypeError, "str"),
    ("Int16LSB", None, TypeError, "None"),
    ("Int16LSB", 7, TypeError, "int"),
    ("Int16LSB", "0.5", TypeError, "str"),
    ("Int16LSB", memoryview(bytes(8)).cast("B", (4, 2)), ValueError, "one-dimensional"),
])
def test_data_that_cannot_be_played_is_refused(name, data, error, message, path):
    with pytest.raises(error, match=message):
        samples.encode(by_name(name), data)


@pytest.mark.parametrize("data, message", [
    (numpy.array([1], numpy.int64), "dtype int64"),
    (numpy.array([1], numpy.uint16), "dtype uint16"),
    (numpy.array([True]), "dtype bool"),
    (numpy.array([1j]), "dtype complex128"),
    (numpy.array([1], numpy.float16), "dtype float16"),
    (numpy.zeros((4, 2)), r"shape \(4, 2\)"),
])
def test_numpy_data_that_cannot_be_played_is_refused(data, message):
    with pytest.raises((TypeError, ValueError), match=message):
        samples.encode(by_name("Int16LSB"), data)


def test_a_recording_dtype_that_is_no_sample_type_is_refused():
    with pytest.raises(ValueError, match="dtype is one of float64, float32, int32, int16, int8"):
        samples.decode(by_name("Int16LSB"), bytes(2), dtype="uint16")


def test_types_without_a_format_take_raw_bytes_only(path):
    assert samples.sample_format(32) is None and samples.type_name(32) == "type 32"
    assert samples.encode(None, b"\x01\x02\x03") == b"\x01\x02\x03"
    with pytest.raises(TypeError):
        samples.encode(None, [0.5])
    with pytest.raises(TypeError):
        samples.decode(None, b"\x00\x00")


def test_a_float_type_has_no_integer_samples(path):
    with pytest.raises(TypeError):
        samples.decode(by_name("Float64LSB"), bytes(8), "int")
