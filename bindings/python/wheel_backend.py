"""Writes the tonegate wheels: no build tool, no network. A wheel is a zip holding the package
and a .dist-info (METADATA, WHEEL, RECORD); this one also holds tonegate.dll, the DLL of the
wheel's bitness, beside the package's modules, and in its .dist-info the license and the
notices of the runtime libraries that the DLL links statically.

As the package's build backend (pyproject.toml), for pip, naming the DLL by an absolute path
(pip runs the backend in the package's folder, not where it was called):
    pip wheel bindings/python --config-settings dll=/abs/path/to/tonegate.dll
As a script, for the tree's build:
    python3 wheel_backend.py --dll build/win64/tonegate.dll --out build/win64/python

The platform tag follows from the DLL itself (PE machine x86-64: win_amd64, i386: win32), the
version from the tree's VERSION file. The wheel is reproducible: entries sorted, every date the
same.
"""
import argparse
import ast
import base64
import hashlib
import io
import os
import re
import struct
import sys
import tarfile
import zipfile

try:
    import tomllib
except ImportError:  # Python before 3.11: pyproject_tables() reads the file
    tomllib = None

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = "tonegate"
ZIP_DATE = (1980, 1, 1, 0, 0, 0)
MACHINE_TAGS = {0x8664: "win_amd64", 0x014C: "win32"}
NOTICES = "THIRD-PARTY-NOTICES.txt"


def platform_tag(dll_path):
    """The wheel platform tag of a DLL, from its PE header's machine field."""
    with open(dll_path, "rb") as f:
        head = f.read(4096)
    if head[:2] != b"MZ":
        raise ValueError("%s is not a Windows DLL" % dll_path)
    pe = struct.unpack_from("<I", head, 0x3C)[0]
    if head[pe:pe + 4] != b"PE\0\0":
        raise ValueError("%s has no PE header" % dll_path)
    machine = struct.unpack_from("<H", head, pe + 4)[0]
    if machine not in MACHINE_TAGS:
        raise ValueError("%s is for machine 0x%04x, neither x86-64 nor i386" % (dll_path, machine))
    return MACHINE_TAGS[machine]


def project_version(root=HERE):
    """The release version: VERSION beside pyproject.toml (an unpacked sdist) or at the top of
    the tree."""
    for path in (os.path.join(root, "VERSION"), os.path.join(root, "..", "..", "VERSION")):
        if os.path.exists(path):
            with open(path) as f:
                return f.read().strip()
    raise FileNotFoundError("no VERSION file")


_KEY = r'(?:[A-Za-z0-9_-]+|"[^"\\]*")'
_TABLE = re.compile(r"\[(%s(?:\.%s)*)\]$" % (_KEY, _KEY))
_PAIR = re.compile(r"(%s)\s*=\s*(.*)$" % _KEY)


def _value(text):
    """A TOML value of the forms pyproject.toml uses: a basic string, an array of them, an
    inline table of them."""
    if text.startswith("{"):
        if not text.endswith("}"):
            raise ValueError("unterminated inline table: " + text)
        table = {}
        for item in filter(None, (i.strip() for i in text[1:-1].split(","))):
            pair = _PAIR.match(item)
            if not pair:
                raise ValueError("not key = value: " + item)
            table[pair.group(1).strip('"')] = _value(pair.group(2).strip())
        return table
    value = ast.literal_eval(text)
    if isinstance(value, str) or (isinstance(value, list) and
                                  all(isinstance(v, str) for v in value)):
        return value
    raise ValueError("neither a string nor an array of strings: " + text)


def pyproject_tables(text):
    """The tables of a pyproject.toml written in the TOML this project uses (tables, strings,
    arrays of strings, inline tables of strings; comments), for Pythons without tomllib.
    Anything else raises ValueError rather than being misread."""
    tables, current, pending = {}, None, ""
    for line in text.splitlines():
        if line.lstrip().startswith("#"):
            continue
        line = pending + re.sub(r'\s*#[^"\]]*$', "", line).strip()
        if not line:
            continue
        if line.count("[") > line.count("]"):  # an array that goes on
            pending = line + " "
            continue
        pending = ""
        table, pair = _TABLE.match(line), _PAIR.match(line)
        if table:
            current = tables
            for key in table.group(1).split("."):
                current = current.setdefault(key.strip('"'), {})
        elif pair and current is not None:
            current[pair.group(1).strip('"')] = _value(pair.group(2).strip().rstrip(","))
        else:
            raise ValueError("pyproject.toml: cannot read: " + line)
    if pending:
        raise ValueError("pyproject.toml: unterminated array: " + pending)
    return tables


def _project():
    with open(os.path.join(HERE, "pyproject.toml"), "rb") as f:
        data = f.read()
    if tomllib:
        return tomllib.loads(data.decode())["project"]
    return pyproject_tables(data.decode())["project"]


def metadata(version):
    """The METADATA text (core metadata 2.1) from pyproject.toml's [project]."""
    project = _project()
    lines = ["Metadata-Version: 2.1", "Name: " + project["name"], "Version: " + version,
             "Summary: " + project["description"],
             "Requires-Python: " + project["requires-python"],
             "License: " + project["license"]["text"]]
    lines += ["Classifier: " + c for c in project["classifiers"]]
    for extra, requirements in project["optional-dependencies"].items():
        lines.append("Provides-Extra: " + extra)
        lines += ['Requires-Dist: %s; extra == "%s"' % (r, extra) for r in requirements]
    lines.append("Description-Content-Type: text/markdown")
    with open(os.path.join(HERE, project["readme"])) as f:
        return "\n".join(lines) + "\n\n" + f.read()


def _sources():
    folder = os.path.join(HERE, PACKAGE)
    return sorted(n for n in os.listdir(folder) if n.endswith(".py"))


def _found(name, in_tree):
    """name beside pyproject.toml (an unpacked sdist), else in_tree from the tree's top."""
    for path in (os.path.join(HERE, name), os.path.join(HERE, "..", "..", in_tree)):
        if os.path.exists(path):
            return path
    return None


def _license_files():
    """(name, path) of the license and of the notices of the runtime libraries that
    tonegate.dll links statically, each where it is found."""
    found = [(name, _found(name, in_tree)) for name, in_tree in
             (("LICENSE", "LICENSE"), (NOTICES, "packaging/" + NOTICES))]
    return [(name, path) for name, path in found if path]


def wheel_name(version, tag):
    return "%s-%s-py3-none-%s.whl" % (PACKAGE, version, tag)


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (name, digest, len(data))


def build(dll_path, out_dir, version=None):
    """Writes the wheel for dll_path into out_dir; returns its file name."""
    version = version or project_version()
    tag = platform_tag(dll_path)
    info = "%s-%s.dist-info" % (PACKAGE, version)
    entries = []
    for name in _sources():
        with open(os.path.join(HERE, PACKAGE, name), "rb") as f:
            entries.append((PACKAGE + "/" + name, f.read()))
    with open(dll_path, "rb") as f:
        entries.append((PACKAGE + "/tonegate.dll", f.read()))
    entries.append((PACKAGE + "/_version.py", ('__version__ = "%s"\n' % version).encode()))
    for name, path in _license_files():
        with open(path, "rb") as f:
            entries.append((info + "/" + name, f.read()))
    entries.append((info + "/METADATA", metadata(version).encode()))
    entries.append((info + "/WHEEL", ("Wheel-Version: 1.0\nGenerator: tonegate wheel_backend\n"
                                      "Root-Is-Purelib: false\nTag: py3-none-%s\n" % tag).encode()))
    entries.append((info + "/top_level.txt", (PACKAGE + "\n").encode()))
    record = [_record_line(n, d) for n, d in entries] + [info + "/RECORD,,"]
    entries.append((info + "/RECORD", ("\n".join(record) + "\n").encode()))

    name = wheel_name(version, tag)
    os.makedirs(out_dir, exist_ok=True)
    target = os.path.join(out_dir, name)
    with zipfile.ZipFile(target + ".part", "w", zipfile.ZIP_DEFLATED) as wheel:
        for entry, data in entries:
            item = zipfile.ZipInfo(entry, ZIP_DATE)
            item.external_attr = 0o644 << 16
            item.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(item, data)
    os.replace(target + ".part", target)
    return name


# -- the PEP 517 hooks ---------------------------------------------------------------------------

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    settings = config_settings or {}
    if "dll" not in settings:
        raise ValueError("name the tonegate.dll to carry: --config-settings dll=PATH")
    if not os.path.isabs(settings["dll"]) and not os.path.exists(settings["dll"]):
        raise ValueError("dll=%s is not in %s, where the backend runs (not where pip was "
                         "called): name the DLL by an absolute path" % (settings["dll"], os.getcwd()))
    return build(settings["dll"], wheel_directory, settings.get("version"))


def build_sdist(sdist_directory, config_settings=None):
    """The sources with VERSION, LICENSE and the notices beside pyproject.toml."""
    version = project_version()
    base = "%s-%s" % (PACKAGE, version)
    name = base + ".tar.gz"
    files = ["pyproject.toml", "README.md", "wheel_backend.py"]
    files += [PACKAGE + "/" + n for n in _sources()]
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz") as sdist:
        def add(arcname, data):
            item = tarfile.TarInfo(base + "/" + arcname)
            item.size, item.mode = len(data), 0o644
            sdist.addfile(item, io.BytesIO(data))
        for path in files:
            with open(os.path.join(HERE, path), "rb") as f:
                add(path, f.read())
        add("VERSION", (version + "\n").encode())
        for license_name, path in _license_files():
            with open(path, "rb") as f:
                add(license_name, f.read())
        add("PKG-INFO", metadata(version).encode())
    return name


def main(argv):
    parser = argparse.ArgumentParser(description="Writes a tonegate wheel around one DLL.")
    parser.add_argument("--dll", required=True, help="tonegate.dll of the wheel's bitness")
    parser.add_argument("--out", required=True, help="folder for the wheel")
    parser.add_argument("--version", help="instead of the tree's VERSION")
    args = parser.parse_args(argv)
    print(os.path.join(args.out, build(args.dll, args.out, args.version)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
