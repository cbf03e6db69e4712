"""Writes the C# examples of docs/usage.md's C# section into a source file of the test program,
one lambda each, so that the tests compile and run them as they stand.

    python3 usage_examples.py docs/usage.md OUT.cs
"""
import re
import sys


def examples(text):
    section = text[text.index("## From C#\n"):]
    section = section[:section.index("\n## ", 1)]
    blocks = re.findall(r"^( *)```csharp\n(.*?)^\1```", section, re.M | re.S)
    return [re.sub("^" + indent, "", code, flags=re.M) for indent, code in blocks]


def main(usage, out):
    with open(usage, encoding="utf-8") as f:
        blocks = examples(f.read())
    lines = ["// Generated from docs/usage.md by tests/csharp/usage_examples.py: the examples of",
             "// its C# section, each as it stands.",
             "using System;", "using System.Linq;", "using System.Threading;",
             "using System.Threading.Tasks;", "using Tonegate;", "",
             "static partial class BindingTest", "{",
             "    static readonly Action[] UsageExamples =", "    {"]
    for code in blocks:
        lines += ["        () =>", "        {"]
        lines += ["            " + line if line else "" for line in code.rstrip("\n").split("\n")]
        lines += ["        },"]
    lines += ["    };", "}", ""]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
