"""The Python wheel of one Windows build: its name and tags, exactly the package and the build's
DLL inside, the DLL of the tag's bitness, a RECORD that holds, pip's view of it, and the same
bytes when built again.

TONEGATE_WHEEL names the wheel, TONEGATE_WHEEL_DLL the build's tonegate.dll,
TONEGATE_WHEEL_TAG its platform tag, TONEGATE_OBJDUMP the build's objdump.
"""
import base64
import csv
import hashlib
import io
import os
import subprocess
import sys
import zipfile

import pytest

WHEEL = os.environ["TONEGATE_WHEEL"]
DLL = os.environ["TONEGATE_WHEEL_DLL"]
TAG = os.environ["TONEGATE_WHEEL_TAG"]
OBJDUMP = os.environ["TONEGATE_OBJDUMP"]
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PACKAGE = os.path.join(ROOT, "bindings", "python", "tonegate")
with open(os.path.join(ROOT, "VERSION")) as _f:
    VERSION = _f.read().strip()
INFO = "tonegate-%s.dist-info/" % VERSION
OTHER_TAG = {"win_amd64": "win32", "win32": "win_amd64"}[TAG]


@pytest.fixture(scope="module")
def wheel():
    with zipfile.ZipFile(WHEEL) as z:
        yield z


def headers(text):
    pairs = [line.split(": ", 1) for line in text.split("\n\n")[0].splitlines()]
    return [(k, v) for k, v in pairs]


def test_the_name_carries_the_version_and_the_tags():
    assert os.path.basename(WHEEL) == "tonegate-%s-py3-none-%s.whl" % (VERSION, TAG)


def test_wheel_and_metadata_say_the_same(wheel):
    assert headers(wheel.read(INFO + "WHEEL").decode()) == [
        ("Wheel-Version", "1.0"), ("Generator", "tonegate wheel_backend"),
        ("Root-Is-Purelib", "false"), ("Tag", "py3-none-" + TAG)]
    metadata = dict(headers(wheel.read(INFO + "METADATA").decode()))
    assert (metadata["Name"], metadata["Version"], metadata["Requires-Python"]) == \
        ("tonegate", VERSION, ">=3.8")
    assert metadata["Provides-Extra"] == "numpy"
    assert wheel.read(INFO + "top_level.txt") == b"tonegate\n"


def test_it_holds_the_package_and_the_builds_dll_and_nothing_else(wheel):
    sources = sorted(n for n in os.listdir(PACKAGE) if n.endswith(".py"))
    expected = {"tonegate/" + n for n in sources} | {"tonegate/tonegate.dll", "tonegate/_version.py"}
    expected |= {INFO + n for n in ("METADATA", "WHEEL", "RECORD", "top_level.txt")}
    for name, in_tree in (("LICENSE", "LICENSE"),
                          ("THIRD-PARTY-NOTICES.txt", "packaging/THIRD-PARTY-NOTICES.txt")):
        if os.path.exists(os.path.join(ROOT, in_tree)):
            expected.add(INFO + name)
    assert set(wheel.namelist()) == expected
    for name in sources:
        with open(os.path.join(PACKAGE, name), "rb") as f:
            assert wheel.read("tonegate/" + name) == f.read(), name
    with open(DLL, "rb") as f:
        assert wheel.read("tonegate/tonegate.dll") == f.read()
    assert wheel.read("tonegate/_version.py") == ('__version__ = "%s"\n' % VERSION).encode()


def test_the_dll_is_of_the_tags_bitness(wheel, tmp_path):
    dll = tmp_path / "tonegate.dll"
    dll.write_bytes(wheel.read("tonegate/tonegate.dll"))
    shown = subprocess.run([OBJDUMP, "-f", str(dll)], capture_output=True, text=True,
                           check=True).stdout
    assert ("file format pei-x86-64" if TAG == "win_amd64" else "file format pei-i386") in shown


def test_record_lists_every_file_with_its_hash_and_size(wheel):
    rows = list(csv.reader(io.StringIO(wheel.read(INFO + "RECORD").decode())))
    assert {row[0] for row in rows} == set(wheel.namelist())
    for name, digest, size in rows:
        if name == INFO + "RECORD":
            assert (digest, size) == ("", "")
            continue
        data = wheel.read(name)
        expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
        assert (digest, int(size)) == ("sha256=" + expected.decode(), len(data)), name


def pip_install(wheel_path, tag, target):
    env = dict(os.environ, PIP_CONFIG_FILE=os.devnull, PIP_DISABLE_PIP_VERSION_CHECK="1",
               PIP_ROOT_USER_ACTION="ignore", PIP_NO_WARN_SCRIPT_LOCATION="1")
    return subprocess.run([sys.executable, "-m", "pip", "install", "--no-deps", "--no-index",
                           "--target", str(target), "--platform", tag, "--only-binary=:all:",
                           wheel_path], capture_output=True, text=True, env=env)


def test_pip_installs_it_for_its_platform_and_refuses_it_for_the_other(tmp_path):
    installed = pip_install(WHEEL, TAG, tmp_path / "site")
    assert installed.returncode == 0, installed.stdout + installed.stderr
    bundled = subprocess.run(
        [sys.executable, "-c", "import tonegate, tonegate._library as l; print(l._BUNDLED)\n"
         "assert tonegate.__version__ == %r, tonegate.__version__" % VERSION],
        capture_output=True, text=True, check=True,
        env=dict(os.environ, PYTHONPATH=str(tmp_path / "site"))).stdout.strip()
    assert bundled == str(tmp_path / "site" / "tonegate" / "tonegate.dll")
    assert os.path.exists(bundled)
    refused = pip_install(WHEEL, OTHER_TAG, tmp_path / "other")
    assert refused.returncode != 0
    assert "is not a supported wheel on this platform" in refused.stderr


def test_building_it_again_gives_the_same_bytes(tmp_path):
    subprocess.run([sys.executable, os.path.join(ROOT, "bindings", "python", "wheel_backend.py"),
                    "--dll", DLL, "--out", str(tmp_path)], check=True, capture_output=True)
    with open(WHEEL, "rb") as a, open(tmp_path / os.path.basename(WHEEL), "rb") as b:
        assert a.read() == b.read()
