"""Driver names as users type them: the library lists a name in a 32-byte form (a name of 32
bytes or more as its first 28 bytes and "...") and loads a driver by exactly that form. A name
given here is matched as tonegate-cli matches it: as listed, then in its 32-byte form, first
exactly and then in any case."""
from . import _text

FORM_BYTES = 32


def name_form(raw):
    """The 32-byte form of a name's bytes."""
    return raw if len(raw) < FORM_BYTES else raw[:FORM_BYTES - 4] + b"..."


def resolve(requested, listed):
    """The bytes to load for `requested` (str or bytes) among the `listed` names' bytes: the
    listed name it matches, or its own bytes (in their 32-byte form) when none matches. A str
    that the code page cannot hold raises UnicodeEncodeError."""
    raw = requested if isinstance(requested, bytes) else _text.encode(requested)
    for fold in (False, True):
        for candidate in (raw, name_form(raw)):
            key = candidate.lower() if fold else candidate
            for name in listed:
                if (name.lower() if fold else name) == key:
                    return name
    return name_form(raw)
