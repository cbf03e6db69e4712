"""Names as str: the library reports driver, channel and card names as the registry's and the
driver's ANSI bytes, which Windows reads in the system's ANSI code page. So does this module, and
it never fails: bytes that the code page leaves undefined decode as Windows decodes them (in
Windows-1252 to the C1 control of the same number), and anything else that does not decode
becomes U+FFFD.

Off Windows (the library's native build on a simulated machine) the code page is Windows-1252.
"""
import codecs
import sys


def _windows_1252():
    table = []
    for byte in range(256):
        try:
            table.append(bytes([byte]).decode("cp1252"))
        except UnicodeDecodeError:  # 0x81, 0x8D, 0x8F, 0x90, 0x9D
            table.append(chr(byte))
    return "".join(table)


_TABLE = _windows_1252()
_ENCODING_TABLE = codecs.charmap_build(_TABLE)


def decode(raw):
    """The str of a NUL-free ANSI byte string."""
    if sys.platform == "win32":
        return raw.decode("mbcs", "replace")
    return codecs.charmap_decode(raw, "strict", _TABLE)[0]


def encode(text):
    """The ANSI bytes of a str; UnicodeEncodeError when the code page has no bytes for it."""
    if sys.platform == "win32":
        return text.encode("mbcs", "strict")
    return codecs.charmap_encode(text, "strict", _ENCODING_TABLE)[0]
