"""The Python examples of docs/usage.md run as they stand, against the simulated loopback
device on its own clock."""
import os
import re

import pytest

USAGE = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "usage.md")


def python_examples():
    with open(USAGE, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("## From Python\n"):]
    section = section[:section.index("\n## ", 1)]
    blocks = re.findall(r"^( *)```python\n(.*?)^\1```", section, re.M | re.S)
    return [re.sub("^" + indent, "", code, flags=re.M) for indent, code in blocks]


EXAMPLES = python_examples()


def test_the_section_has_its_examples():
    assert len(EXAMPLES) == 4


@pytest.mark.parametrize("code", EXAMPLES, ids=["example%d" % k for k in range(len(EXAMPLES))])
def test_an_example_runs(code, capsys):
    exec(compile(code, USAGE, "exec"), {"__name__": "__usage__"})
    shown = capsys.readouterr().out
    assert "Traceback" not in shown
    if "overrun" in code:
        assert "0 frames lost" in shown
    if "underrun" in code:
        assert "0 frames of silence" in shown
