#!/usr/bin/env python3
"""check_bindings.py HEADER CSHARP PYTHON: the C# and Python bindings of the examples declare
exactly the exports of include/tonegate.h, each with the header's result and argument types,
in the same builds, and the header's structures with the same fields."""
import importlib.util
import re
import sys

# C declarations, C# and ctypes spellings -> one kind each.
C_KINDS = {"int32_t": "i32", "int64_t": "i64", "double": "f64", "TonegateBool": "bool8", "void": "void",
           "const char*": "text", "char*": "buffer", "const void*": "ptr", "void*": "ptr",
           "int32_t*": "i32*", "TonegateChannelInfo*": "ChannelInfo*", "const BuffEntry*": "BuffEntry*"}
CS_KINDS = {"int": "i32", "long": "i64", "double": "f64", "void": "void", "string": "text",
            "StringBuilder": "buffer", "byte[]": "ptr", "IntPtr": "ptr",
            "out int": "i32*", "ref ChannelInfo": "ChannelInfo*", "BuffEntry[]": "BuffEntry*"}


def parse_header(path):
    exports, structs, stack = {}, {}, []
    text = re.sub(r"/\*.*?\*/", "", open(path).read(), flags=re.S)
    struct = None
    for line in text.splitlines():
        line = line.strip()
        m = re.match(r"#\s*(if|ifdef|ifndef|endif|else)\b(.*)", line)
        if m:
            if m.group(1) == "endif":
                stack.pop()
            elif m.group(1) != "else":
                p = re.match(r"\s*TONEGATE_PROFILE\s*==\s*(\d+)", m.group(2))
                stack.append(p.group(1) if p else None)
            continue
        m = re.match(r"typedef struct (\w+) \{", line)
        if m:
            struct = structs.setdefault(m.group(1), [])
            continue
        if struct is not None:
            if line.startswith("}"):
                struct = None
            else:
                struct.append(re.match(r".*?(\w+)(\[\d+\])?;", line).group(1))
            continue
        m = re.match(r"TONEGATE_API (.+?) TONEGATE_CALL (\w+)\((.*)\);", line)
        if m:
            builds = next((b for b in reversed(stack) if b), "both")
            exports[m.group(2)] = (c_kind(m.group(1)), c_params(m.group(3)), builds)
    return exports, structs


def c_kind(decl):
    return C_KINDS[re.sub(r"\s*\*", "*", decl.strip())]


def c_params(params):
    if params.strip() == "void":
        return []
    return [c_kind(re.sub(r"\w+$", "", p.strip())) for p in params.split(",")]


def parse_csharp(path):
    exports, structs, struct = {}, {}, None
    for line in open(path):
        m = re.search(r"public struct (\w+)", line)
        if m:
            struct = structs.setdefault(m.group(1), [])
            continue
        m = re.match(r"\s*public (?:int|string|IntPtr) (\w+);", line)
        if struct is not None and m:
            struct.append(m.group(1))
        m = re.search(r"public static extern (\S+) (\w+)\((.*?)\);", line)
        if not m:
            continue
        if "CallingConvention = Cdecl" not in line:
            raise SystemExit("C#: %s lacks the C calling convention" % m.group(2))
        result = m.group(1)
        if result == "bool":
            result = "bool8" if "[return: MarshalAs(UnmanagedType.U1)]" in line else "bool (4 bytes)"
        else:
            result = CS_KINDS[result]
        params = [CS_KINDS[re.sub(r"\s*\w+$", "", p.strip())] for p in m.group(3).split(",") if p.strip()]
        builds = re.search(r"// \[(64|32)-bit\]", line)
        exports[m.group(2)] = (result, params, builds.group(1) if builds else "both")
    return exports, structs


def parse_python(path):
    found = importlib.util.spec_from_file_location("tonegate_binding", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    import ctypes

    def kind(t):
        if t is None:
            return "void"
        simple = {ctypes.c_int32: "i32", ctypes.c_int64: "i64", ctypes.c_double: "f64", ctypes.c_ubyte: "bool8",
                  ctypes.c_void_p: "ptr", ctypes.c_char_p: "text"}
        if t in simple:
            return simple[t]
        if getattr(t, "_type_", None) is ctypes.c_int32:
            return "i32*"
        if hasattr(t, "_type_") and isinstance(t._type_, type) and issubclass(t._type_, ctypes.Structure):
            return t._type_.__name__ + "*"
        return repr(t)

    exports = {name: (kind(r), [kind(a) for a in args], builds)
               for name, (r, args, builds) in module.EXPORTS.items()}
    structs = {cls.__name__: [f[0] for f in cls._fields_] for cls in (module.ChannelInfo, module.BuffEntry)}
    sizes = {"ChannelInfo": ctypes.sizeof(module.ChannelInfo)}
    return exports, structs, sizes


def compare(label, header, binding, text_is_buffer):
    problems = []
    for name in sorted(set(header) | set(binding)):
        if name not in binding:
            problems.append("%s: %s is missing" % (label, name))
        elif name not in header:
            problems.append("%s: %s is not an export of the header" % (label, name))
        else:
            want, got = header[name], binding[name]
            if text_is_buffer:  # ctypes spells const char* and char* alike
                want = (want[0], ["text" if k == "buffer" else k for k in want[1]], want[2])
            if want != got:
                problems.append("%s: %s is %s, the header says %s" % (label, name, got, want))
    return problems


def main(header_path, cs_path, py_path):
    header, header_structs = parse_header(header_path)
    cs, cs_structs = parse_csharp(cs_path)
    py, py_structs, py_sizes = parse_python(py_path)
    problems = compare("C#", header, cs, False) + compare("Python", header, py, True)
    renames = {"TonegateChannelInfo": "ChannelInfo", "BuffEntry": "BuffEntry"}
    for c_name, fields in header_structs.items():
        name = renames[c_name]
        if [f.lower() for f in cs_structs.get(name, [])] != [f.lower() for f in fields]:
            problems.append("C#: struct %s has %s, the header %s" % (name, cs_structs.get(name), fields))
        if py_structs.get(name) != fields:
            problems.append("Python: struct %s has %s, the header %s" % (name, py_structs.get(name), fields))
    if py_sizes["ChannelInfo"] != 52:
        problems.append("Python: ChannelInfo is %d bytes, not 52" % py_sizes["ChannelInfo"])
    for p in problems:
        print(p)
    print("%d exports checked in both bindings: %s" % (len(header), "FAILED" if problems else "ok"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
