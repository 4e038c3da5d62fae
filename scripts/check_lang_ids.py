#!/usr/bin/env python3
"""Checks that every language text a window names exists in the English pack.

A source names a text with TextId(<number>). The English pack is the fallback of every other
pack, so a text it lacks leaves a caption or hint empty in every language.

  check_lang_ids.py ENGLISH_SOURCE STAMP SOURCE...   fails (exit 1) listing each missing id
  check_lang_ids.py --self-test                      checks made-up files with a known gap
"""
import os
import re
import sys
import tempfile

NAMED = re.compile(r"\bTextId\(\s*([0-9]+)\s*\)")
ENTRY = re.compile(r"^([0-9]{1,5})=")


def pack_ids(path):
    with open(path, encoding="utf-8") as f:
        return {int(m.group(1)) for m in map(ENTRY.match, f) if m}


def missing(pack, sources):
    have = pack_ids(pack)
    out = []
    for src in sources:
        with open(src, encoding="utf-8") as f:
            for no, line in enumerate(f, 1):
                for m in NAMED.finditer(line):
                    if int(m.group(1)) not in have:
                        out.append(f"{src}:{no}: text {m.group(1)} is not in {os.path.basename(pack)}")
    return out


def self_test():
    with tempfile.TemporaryDirectory() as d:
        pack = os.path.join(d, "english.txt")
        src = os.path.join(d, "Form.cpp")
        with open(pack, "w", encoding="utf-8") as f:
            f.write("# comment\n11=&Undo\n40451=Designer\n")
        with open(src, "w", encoding="utf-8") as f:
            f.write("Text(TextId(11));\nText(TextId(40451)) + Text(TextId( 40452 ));\n")
        faults = missing(pack, [src])
        assert len(faults) == 1 and "40452" in faults[0] and ":2:" in faults[0], faults
    print("self-test passed")


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        self_test()
        return
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    faults = missing(sys.argv[1], sys.argv[3:])
    if faults:
        sys.exit("\n".join(faults))
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("ok\n")


if __name__ == "__main__":
    main()
