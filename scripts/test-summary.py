#!/usr/bin/env python3
"""The test part of test.sh's summary, from the JUnit files ctest wrote: the ten slowest tests
of the first run with their times, and the tests that failed the first time and passed when run
once more (flaky tests, to be mended rather than hidden by the rerun).

    test-summary.py FIRST.xml [RERUN.xml]
"""
import os
import sys
import xml.etree.ElementTree as ET


def cases(path):
    """(name, seconds, status) of every test case in a ctest JUnit file."""
    out = []
    for case in ET.parse(path).getroot().iter("testcase"):
        failed = case.find("failure") is not None or case.find("error") is not None
        status = case.get("status", "")
        if failed or status == "fail":
            status = "fail"
        out.append((case.get("name", "?"), float(case.get("time", "0") or 0), status))
    return out


def main(argv):
    first = cases(argv[1])
    slowest = sorted(first, key=lambda c: c[1], reverse=True)[:10]
    total = sum(c[1] for c in first)
    print(f"  {len(first)} tests, {total / 60:.1f} minutes of test time; the ten slowest:")
    for name, secs, _ in slowest:
        print(f"  {secs:8.1f} s  {name}")
    if len(argv) > 2 and os.path.exists(argv[2]):
        failed_first = {c[0] for c in first if c[2] == "fail"}
        passed_second = sorted(c[0] for c in cases(argv[2]) if c[2] == "run" and c[0] in failed_first)
        if passed_second:
            print(f"  passed only when run a second time ({len(passed_second)}; flaky, to be mended):")
            for name in passed_second:
                print(f"    {name}")
        else:
            print("  no test passed only when run a second time")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
