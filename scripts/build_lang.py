#!/usr/bin/env python3
"""Checks a language source and writes its language pack.

A source holds one text a line, "id=text" (id 0 to 65535, each once; in the text \\n is a line
break, \\t a tab, \\\\ a backslash), with empty lines and "#" comment lines between. The pack
holds the same entries in id order, without the comments, in UTF-8.

  build_lang.py SOURCE PACK
"""
import re
import sys

ENTRY = re.compile(r"^([0-9]{1,5})=(.*)$")
ESCAPE = re.compile(r"\\(.?)")


def read_source(path):
    texts = {}
    with open(path, encoding="utf-8") as f:
        for no, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            m = ENTRY.match(line)
            if not m or int(m.group(1)) > 65535:
                sys.exit(f"{path}:{no}: an entry is a number from 0 to 65535, '=' and its text")
            key = int(m.group(1))
            if key in texts:
                sys.exit(f"{path}:{no}: text {key} is given twice")
            for esc in ESCAPE.findall(m.group(2)):
                if esc not in ("n", "t", "\\"):
                    sys.exit(f"{path}:{no}: a backslash is followed by n, t or a backslash")
            texts[key] = m.group(2)
    return texts


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    texts = read_source(sys.argv[1])
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as f:
        for key in sorted(texts):
            f.write(f"{key}={texts[key]}\n")


if __name__ == "__main__":
    main()
