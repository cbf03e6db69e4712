"""The flat layer: the exports of this build with the header's signatures, the structures in the
library's layout, and the calls as a C client makes them."""
import ctypes

import pytest

from conftest import PROFILE
from tonegate import _native


def test_the_library_has_exactly_the_exports_of_its_build(lib):
    expected = {name for name, (_r, _a, builds) in _native.EXPORTS.items()
                if builds in ("both", str(PROFILE))}
    assert lib.exports == expected


def test_an_export_of_the_other_build_says_which_build_has_it(lib):
    missing = "PlayBuff" if PROFILE == 64 else "GetProductNum"
    with pytest.raises(AttributeError, match="%s .*(32|64)-bit build only" % missing):
        getattr(lib, missing)


@pytest.mark.parametrize("struct, size, offsets", [
    (_native.ChannelInfo, 52, {"channel": 0, "isInput": 4, "isActive": 8, "channelGroup": 12,
                               "type": 16, "name": 20}),
    (_native.BuffEntry, ctypes.sizeof(ctypes.c_void_p) + 8,
     {"buffer": 0, "len": ctypes.sizeof(ctypes.c_void_p),
      "port": ctypes.sizeof(ctypes.c_void_p) + 4}),
])
def test_structures_have_the_layout_of_the_header(struct, size, offsets):
    assert ctypes.sizeof(struct) == size
    assert {name: getattr(struct, name).offset for name in offsets} == offsets


def test_a_c_style_session_plays_and_captures_byte_exact(lib, sim):
    """The calls as include/tonegate.h gives them, without the Pythonic layer."""
    assert lib.loadAsioDriver(b"Stepped Loopback") == 1
    try:
        assert lib.Initialize() == 0
        info = _native.ChannelInfo(channel=1, isInput=1)
        assert lib.ASIOGetChannelInfo(ctypes.byref(info)) == 0
        assert (info.name, info.type) == (b"Input 2", 18)
        assert lib.Prepare() == 0
        span = lib.GetBufferSizePreferred() * 4
        data = bytes((i * 7 + 3) % 256 for i in range(2 * span))
        captured = ctypes.create_string_buffer(3 * span)
        assert lib.SetPlayBuffer(data, len(data), 1) == 0
        assert lib.SetCaptureBuffer(captured, len(captured), 1) == 0
        assert lib.SetPlayBuffer(data, len(data), 999) == _native.INVALID_PARAMETER
        lib.StartCapture()
        lib.StartPlayback()
        sim.step(3)
        assert (lib.IsPortPlaybackRunning(1), lib.IsPortCaptureRunning(1)) == (0, 0)
        assert lib.IsCaptureRunning() == 0
        assert sim.played(1, 3) == data + bytes(span)
        assert captured.raw == bytes(span) + data, "one period of loopback delay"
        assert lib.Finish() == 0
    finally:
        lib.releaseAsioDriver()


@pytest.mark.skipif(PROFILE != 32, reason="the batch calls are the 32-bit build's")
def test_the_batch_calls_hand_over_several_ports_and_start(lib, sim, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # the batch calls append to ./dll.log
    assert lib.loadAsioDriver(b"Stepped Loopback") == 1
    try:
        assert lib.Initialize() == 0 and lib.Prepare() == 0
        span = lib.GetBufferSizePreferred() * 4
        tones = [bytes([k + 1]) * span for k in range(2)]
        rooms = [ctypes.create_string_buffer(2 * span) for _ in range(2)]
        play = (_native.BuffEntry * 2)(*[
            _native.BuffEntry(ctypes.cast(ctypes.c_char_p(t), ctypes.c_void_p), span, k)
            for k, t in enumerate(tones)])
        capture = (_native.BuffEntry * 2)(*[
            _native.BuffEntry(ctypes.cast(r, ctypes.c_void_p), len(r), k)
            for k, r in enumerate(rooms)])
        assert lib.CaptureBuff(capture, 2) == 0
        assert lib.PlayBuff(play, 2) == 0
        sim.step(2)
        assert [r.raw for r in rooms] == [bytes(span) + t for t in tones]
        assert (tmp_path / "dll.log").exists()
        assert lib.Finish() == 0
    finally:
        lib.releaseAsioDriver()


def test_the_package_says_the_release_version():
    import os
    import tonegate
    with open(os.path.join(os.path.dirname(__file__), "..", "..", "VERSION")) as f:
        assert tonegate.__version__ == f.read().strip()
