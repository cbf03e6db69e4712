"""The card helpers on every simulated USB machine of tests/usb, against the answers its
.expected.json gives for the flat exports."""
import json
import os

import pytest

import tonegate
from conftest import PROFILE, USB_MACHINES

MACHINES = sorted(n[:-len(".json")] for n in os.listdir(USB_MACHINES)
                  if n.endswith(".json") and ".expected" not in n)


@pytest.fixture
def machine(sim):
    yield sim.load_usb
    sim.load_usb("no-devices.json")


@pytest.mark.parametrize("name", MACHINES)
def test_the_card_helpers_answer_as_the_exports_do(machine, name):
    suffix = "" if PROFILE == 64 else "32"
    with open(os.path.join(USB_MACHINES, "%s.expected%s.json" % (name, suffix))) as f:
        expected = json.load(f)
    machine(name + ".json")
    assert tonegate.card_present() is bool(expected["IsKvcardInsert"])
    if PROFILE == 32:
        with pytest.raises(AttributeError, match="64-bit build only"):
            tonegate.card_texts()
        return
    assert tonegate.card_count() == expected["GetProductNum"]
    calls = ["GetManufacturerName", "GetProductName", "GetProductSerial", "GetProductVersion"]
    answers = [expected[c] for c in calls]
    texts = tuple(a["text"] for a in answers) if all(a["result"] for a in answers) else None
    assert tonegate.card_texts() == texts
