#!/usr/bin/env python3
"""Checks the include graph between the library folders.

A folder is the second level below a library root (platform/rtl, kmcommon/db, kmreport/engine);
deeper folders belong to it (platform/rtl/codecs is part of platform/rtl). Units include each
other by file name, so an include is resolved to every library file whose path ends with the
included name. The check fails on
  - a cycle between folders (the folders of a cycle are listed with the includes that form it),
  - a lower layer including a higher one (platform < kmcommon < kmreport < app),
  - a private header (*Private.h, *Impl.h) included from another folder; the tests, benchmarks
    and examples count as the folder they mirror (tests/kmcommon/db as kmcommon/db).

  check_include_graph.py SOURCE_DIR   checks the tree, prints every fault, exits 1 on a fault
  check_include_graph.py --self-test  checks small made-up trees with known faults
"""
import os
import re
import sys
import tempfile

LAYERS = ["platform", "kmcommon", "kmreport", "app"]
MIRRORS = ["tests", "bench", "examples"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
PRIVATE = re.compile(r"(Private|Impl)\.h$")
SOURCE = (".h", ".hpp", ".cpp", ".cc")


def folder_of(rel):
    """The folder a path belongs to ('kmcommon/db'), or None outside the libraries."""
    parts = rel.split("/")
    if parts[0] in MIRRORS:
        parts = parts[1:]
    if len(parts) < 2 or parts[0] not in LAYERS:
        return None
    return "/".join(parts[:2]) if len(parts) > 2 else parts[0]


def list_sources(root, tops):
    out = []
    for top in tops:
        base = os.path.join(root, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("build"))
            for f in sorted(filenames):
                if f.endswith(SOURCE):
                    out.append(os.path.relpath(os.path.join(dirpath, f), root).replace(os.sep, "/"))
    return out


def strongly_connected(nodes, edges):
    """Tarjan's algorithm; returns the components with more than one folder."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                result.append(sorted(comp))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return result


def check(root):
    """Returns the list of faults of the tree at root (empty when it is sound)."""
    libs = list_sources(root, [t for t in LAYERS if os.path.isdir(os.path.join(root, t))])
    mirrors = list_sources(root, [t for t in MIRRORS if os.path.isdir(os.path.join(root, t))])
    by_name = {}
    for rel in libs:
        by_name.setdefault(os.path.basename(rel), []).append(rel)

    faults = []
    edges = {}        # folder -> set of folders it includes from
    evidence = {}     # (from folder, to folder) -> first include seen
    for rel in libs + mirrors:
        src = folder_of(rel)
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as fh:
            for lineno, line in enumerate(fh, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1).replace("\\", "/")
                for target in by_name.get(os.path.basename(name), []):
                    if not ("/" + target).endswith("/" + name):
                        continue
                    dst = folder_of(target)
                    if dst is None or dst == src:
                        continue
                    where = f"{rel}:{lineno} includes {target}"
                    if PRIVATE.search(target):
                        faults.append(f"private header of {dst} included from another folder: {where}")
                    if rel.split("/")[0] in MIRRORS or src is None:
                        continue
                    if LAYERS.index(dst.split("/")[0]) > LAYERS.index(src.split("/")[0]):
                        faults.append(f"lower layer {src} includes higher layer {dst}: {where}")
                    edges.setdefault(src, set()).add(dst)
                    evidence.setdefault((src, dst), where)

    nodes = set(edges) | {d for ds in edges.values() for d in ds}
    for comp in strongly_connected(nodes, edges):
        lines = [evidence[(a, b)] for a in comp for b in comp if (a, b) in evidence]
        faults.append("include cycle between " + ", ".join(comp) + ":\n    " + "\n    ".join(lines))
    return faults


def self_test():
    """Each made-up tree holds one kind of fault; the sound tree none."""
    cases = [
        ("sound", {
            "platform/rtl/a.h": "",
            "platform/rtl/aImpl.h": "",
            "platform/rtl/a.cpp": '#include "a.h"\n#include "aImpl.h"\n',
            "kmcommon/core/b.h": '#include "a.h"\n',
            "kmreport/engine/c.cpp": '#include "b.h"\n#include "a.h"\n',
            "tests/platform/rtl/aTest.cpp": '#include "aImpl.h"\n',
        }, []),
        ("cycle", {
            "kmcommon/core/a.h": '#include "b.h"\n',
            "kmcommon/calc/b.h": '#include "c.h"\n',
            "kmcommon/db/c.cpp": '#include "a.h"\n',
            "kmcommon/db/c.h": "",
        }, ["include cycle between kmcommon/calc, kmcommon/core, kmcommon/db"]),
        ("cycle through a subfolder", {
            "kmreport/export/pdf/p.cpp": '#include "e.h"\n',
            "kmreport/export/p.h": "",
            "kmreport/engine/e.h": '#include "p.h"\n',
        }, ["include cycle between kmreport/engine, kmreport/export"]),
        ("private header", {
            "kmcommon/db/dsPrivate.h": "",
            "kmcommon/core/x.cpp": '#include "dsPrivate.h"\n',
        }, ["private header of kmcommon/db"]),
        ("private header from another folder's tests", {
            "kmcommon/calc/cImpl.h": "",
            "tests/kmcommon/db/t.cpp": '#include "cImpl.h"\n',
        }, ["private header of kmcommon/calc"]),
        ("layer", {
            "kmreport/engine/r.h": "",
            "platform/gdi/g.cpp": '#include "r.h"\n',
        }, ["lower layer platform/gdi includes higher layer kmreport/engine"]),
    ]
    failed = 0
    for title, files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            for rel, text in files.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as fh:
                    fh.write(text)
            faults = check(root)
        ok = len(faults) == len(expected) and all(
            any(f.startswith(e) for f in faults) for e in expected)
        if not ok:
            failed += 1
            print(f"FAIL {title}: expected {expected}, got {faults}")
    print(f"{len(cases) - failed} of {len(cases)} made-up trees checked as expected")
    return 1 if failed else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    faults = check(argv[1])
    for f in faults:
        print(f)
    if not faults:
        print("include graph between folders: no cycle, no upward include, no foreign private header")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
