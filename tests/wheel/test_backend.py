"""The wheel's build backend on every Python the package supports: before 3.11 there is no
tomllib (and tomli is no requirement of ours), so the backend reads pyproject.toml itself. With
tomllib and tomli hidden it reads the file as tomllib does, refuses what it cannot read, and its
PEP 517 hooks and its script write the very wheel of the build. Any older Python 3 found on the
PATH (python3.8, python3.9, python3.10) builds it too.

TONEGATE_WHEEL names the build's wheel, TONEGATE_WHEEL_DLL its tonegate.dll.
"""
import os
import shutil
import subprocess
import sys
import tomllib

import pytest

WHEEL = os.environ["TONEGATE_WHEEL"]
DLL = os.environ["TONEGATE_WHEEL_DLL"]
BACKEND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bindings", "python")
sys.path.insert(0, BACKEND)
import wheel_backend  # noqa: E402

HIDE = "import sys; sys.modules['tomllib'] = None; sys.modules['tomli'] = None; "


def wheel_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def test_it_reads_pyproject_toml_as_tomllib_does():
    with open(os.path.join(BACKEND, "pyproject.toml")) as f:
        text = f.read()
    assert wheel_backend.pyproject_tables(text) == tomllib.loads(text)


@pytest.mark.parametrize("text", [
    "[project]\nversion = 1\n",
    "[project]\nzip-safe = true\n",
    "[project]\nkeywords = [1, 2]\n",
    "[[tool.many]]\nname = \"x\"\n",
    "[project]\nclassifiers = [\"a\",\n",
    "name = \"outside any table\"\n",
    "[project]\nlicense = { text = \"MIT\"\n",
])
def test_it_refuses_what_it_cannot_read(text):
    with pytest.raises(ValueError):
        wheel_backend.pyproject_tables(text)


def run_hidden(python, code, cwd):
    return subprocess.run([python, "-c", HIDE + code], cwd=cwd, capture_output=True, text=True)


def test_the_pep517_hooks_write_the_builds_wheel_without_tomllib(tmp_path):
    built = run_hidden(sys.executable, "import wheel_backend as b; "
                       "print(b.build_wheel(%r, {'dll': %r})); print(b.build_sdist(%r))"
                       % (str(tmp_path), DLL, str(tmp_path)), BACKEND)
    assert built.returncode == 0, built.stderr
    wheel, sdist = built.stdout.split()
    assert wheel == os.path.basename(WHEEL)
    assert wheel_bytes(tmp_path / wheel) == wheel_bytes(WHEEL)
    assert (tmp_path / sdist).stat().st_size > 0


def test_the_wheel_hook_says_what_a_relative_dll_path_is_relative_to(tmp_path, monkeypatch):
    """pip runs the hook in the package's folder: a path relative to the caller's folder is
    not found there, and the hook says to name the DLL by an absolute path."""
    monkeypatch.chdir(BACKEND)
    with pytest.raises(ValueError, match="absolute path"):
        wheel_backend.build_wheel(str(tmp_path), {"dll": "build/win64/tonegate.dll"})
    assert not os.listdir(str(tmp_path))


def older_pythons():
    found = []
    for name in ("python3.8", "python3.9", "python3.10"):
        path = shutil.which(name)
        if path and subprocess.run([path, "-c", "pass"], capture_output=True).returncode == 0:
            found.append(path)
    return found


@pytest.mark.parametrize("python", [sys.executable] + older_pythons())
def test_the_script_writes_the_builds_wheel_without_tomllib(python, tmp_path):
    built = run_hidden(python, "import runpy; sys.argv = ['wheel_backend.py', '--dll', %r, "
                       "'--out', %r]; runpy.run_path('wheel_backend.py', run_name='__main__')"
                       % (DLL, str(tmp_path)), BACKEND)
    assert built.returncode == 0, built.stderr
    assert wheel_bytes(tmp_path / os.path.basename(WHEEL)) == wheel_bytes(WHEEL)
