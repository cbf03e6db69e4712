"""Names as str: the registry's and the driver's ANSI bytes decoded as Windows decodes them,
loaded back by the same str."""
import pytest

import tonegate
from tonegate import _text


def test_drivers_lists_every_registered_name_as_str():
    names = tonegate.drivers()
    assert all(isinstance(n, str) for n in names)
    assert {"Stepped Loopback", "Broken Factory", "Caf\xe9 \x81\x9d Loop"} <= set(names)


def test_a_long_name_appears_in_its_32_byte_form_and_loads_by_either(stepped, lib):
    assert "A driver whose name is forty..." in tonegate.drivers()
    assert lib.loadAsioDriver(b"A driver whose name is forty bytes long.") == 0, \
        "the library itself takes the listed form only"
    for name in ("A driver whose name is forty bytes long.", "A driver whose name is forty...",
                 "a DRIVER whose name is forty BYTES long.", b"a driver whose name is forty..."):
        with stepped(name) as driver:
            assert driver.buffer_size == 256


@pytest.mark.parametrize("name", ["stepped loopback", "STEPPED LOOPBACK", "caf\xe9 \x81\x9d loop"])
def test_a_name_loads_in_any_case(stepped, name):
    with stepped(name) as driver:
        assert driver.buffer_size == 256


def test_a_name_with_bytes_of_the_code_page_loads_by_its_str_and_by_its_bytes(stepped):
    for name in ("Caf\xe9 \x81\x9d Loop", b"Caf\xe9 \x81\x9d Loop"):
        with stepped(name) as driver:
            assert [c.name for c in driver.outputs] == ["Output 1", "Output 2"]


def test_every_byte_decodes_and_encodes_back():
    every = bytes(range(1, 256))
    text = _text.decode(every)
    assert text[0x80 - 1] == "\u20ac" and text[0x81 - 1] == "\x81" and text[0xE9 - 1] == "\xe9"
    assert _text.encode(text) == every


def test_a_name_the_code_page_cannot_hold_is_refused_before_the_library_sees_it(sim):
    calls = sim.calls()
    with pytest.raises(tonegate.DriverLoadError, match="code page cannot hold '\u4e00'") as caught:
        tonegate.Driver("Stepped \u4e00").open()
    assert caught.value.name == "ASE_NotPresent" and caught.value.driver == "Stepped \u4e00"
    assert sim.calls() == calls
    with pytest.raises(TypeError, match="None"):
        tonegate.Driver(None)
