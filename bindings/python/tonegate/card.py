"""The maker's USB card: presence, and in the 64-bit build its count and texts."""
import collections
import ctypes

from . import _text
from ._library import library

CardTexts = collections.namedtuple("CardTexts", "manufacturer product serial version")
CardTexts.__doc__ = """The one attached card's string descriptors as str ("" where it has
none) and its device release as "major.minor" in hex digits ("1.10")."""


def card_present():
    """Whether one of the maker's cards is attached."""
    return bool(library().IsKvcardInsert())


def card_count():
    """How many of the maker's cards are attached [64-bit build]."""
    return library().GetProductNum()


def card_texts():
    """The texts of the one attached card [64-bit build]; None unless exactly one is attached."""
    lib = library()
    texts = []
    for call in (lib.GetManufacturerName, lib.GetProductName, lib.GetProductSerial,
                 lib.GetProductVersion):
        buffer = ctypes.create_string_buffer(256)
        answered = call(buffer) if call is lib.GetProductVersion else call(buffer, len(buffer))
        if not answered:
            return None
        texts.append(_text.decode(buffer.value))
    return CardTexts(*texts)
