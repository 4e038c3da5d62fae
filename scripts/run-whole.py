#!/usr/bin/env python3
"""Runs each GoogleTest program of a build whole, all its tests in one process, with what ctest
gives its tests (working folder, ENVIRONMENT, the program's extra arguments), and checks that the
run held every test ctest lists for that program. A test that passes under ctest (one process a
test) and fails here depends on what an earlier test of the same program left behind.

    run-whole.py BUILD [PROGRAM[=GTEST_FILTER] ...]

Without programs: every program ctest lists tests of. PROGRAM=FILTER runs only the tests of
the filter in one process (to split a long program into groups, each still whole).
Environment: KM_WHOLE_JOBS programs at once (default 1: the Firebird and print tests of two
programs must not meet, see tests/TestCosts.cmake), KM_WHOLE_TIMEOUT seconds a program may
take (default 3600), KM_WHOLE_LOGS the folder of the programs' output (default BUILD/whole).
Exit status 0 when every program passed.
"""
import concurrent.futures
import fnmatch
import json
import os
import re
import subprocess
import sys
import time


def ctest_programs(build):
    """{program path: {"cwd", "env", "args", "tests"}} from ctest's own description of its tests."""
    out = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
    programs = {}
    for test in json.loads(out)["tests"]:
        command = test.get("command") or []
        filters = [a for a in command[1:] if a.startswith("--gtest_filter=")]
        if not filters:
            continue  # not a GoogleTest case (scripts, self-tests)
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        entry = programs.setdefault(command[0], {
            "cwd": props.get("WORKING_DIRECTORY", build),
            "env": props.get("ENVIRONMENT") or [],
            "args": [a for a in command[1:] if not a.startswith("--gtest_filter=")],
            "tests": [],
        })
        same = (entry["cwd"] == props.get("WORKING_DIRECTORY", build)
                and entry["env"] == (props.get("ENVIRONMENT") or [])
                and entry["args"] == [a for a in command[1:] if not a.startswith("--gtest_filter=")])
        if not same:
            sys.exit(f"{test['name']}: ctest runs it with another folder, environment or arguments "
                     f"than the other tests of {os.path.basename(command[0])}; one process cannot run both")
        entry["tests"].append(filters[0][len("--gtest_filter="):])
    return programs


def matches(name, gtest_filter):
    """Whether GoogleTest's filter (patterns joined by ':', '-' before the negative ones) takes a test."""
    positive, _, negative = gtest_filter.partition("-")
    pos = [p for p in positive.split(":") if p] or ["*"]
    neg = [p for p in negative.split(":") if p]
    return any(fnmatch.fnmatchcase(name, p) for p in pos) and not any(fnmatch.fnmatchcase(name, p) for p in neg)


def run_one(label, path, info, gtest_filter, logs, timeout):
    expected = [t for t in info["tests"] if gtest_filter is None or matches(t, gtest_filter)]
    env = dict(os.environ)
    for item in info["env"]:
        name, _, value = item.partition("=")
        env[name] = value
    args = [path] + info["args"] + ([f"--gtest_filter={gtest_filter}"] if gtest_filter else [])
    log = os.path.join(logs, re.sub(r"[^A-Za-z0-9_.-]+", "_", label) + ".log")
    start = time.monotonic()
    with open(log, "wb") as f:
        try:
            status = subprocess.run(args, cwd=info["cwd"], env=env, stdout=f, stderr=subprocess.STDOUT,
                                    timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            status = "timeout"
    secs = time.monotonic() - start
    text = open(log, encoding="utf-8", errors="replace").read()
    ran = set(re.findall(r"^\[ RUN      \] (\S+)$", text, re.M))
    failed = sorted(set(re.findall(r"^\[  FAILED  \] ([A-Za-z_][\w/.]*)", text, re.M)))
    missing = [t for t in expected if t not in ran]
    ok = status == 0 and not failed and not missing
    return label, ok, secs, status, len(ran), len(expected), failed, missing, log


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(argv[1])
    programs = ctest_programs(build)
    by_name = {os.path.basename(p): p for p in programs}
    wanted = []
    for spec in argv[2:] or sorted(by_name):
        name, sep, gtest_filter = spec.partition("=")
        if name not in by_name:
            sys.exit(f"ctest lists no tests of a program named {name} (programs: {' '.join(sorted(by_name))})")
        wanted.append((spec if sep else name, by_name[name], gtest_filter if sep else None))
    logs = os.environ.get("KM_WHOLE_LOGS") or os.path.join(build, "whole")
    os.makedirs(logs, exist_ok=True)
    timeout = int(os.environ.get("KM_WHOLE_TIMEOUT", "3600"))
    jobs = max(1, int(os.environ.get("KM_WHOLE_JOBS", "1")))

    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = [pool.submit(run_one, label, path, programs[path], f, logs, timeout) for label, path, f in wanted]
        for fut in concurrent.futures.as_completed(futures):
            r = fut.result()
            label, ok, secs, status, ran, expected, failed, missing, log = r
            print(f"[{time.strftime('%H:%M:%S')}] {label}: {'passed' if ok else 'FAILED'} "
                  f"({ran} of {expected} tests ran, {secs / 60:.1f} min)", flush=True)
            results.append(r)

    print("\n==== programs run whole, one process each")
    bad = 0
    for label, ok, secs, status, ran, expected, failed, missing, log in sorted(results):
        print(f"  {'ok  ' if ok else 'FAIL'} {label:40} {int(secs) // 60}:{int(secs) % 60:02d}  {ran}/{expected} tests")
        if ok:
            continue
        bad += 1
        if status != 0 and not failed:
            print(f"       ended with status {status} (a crash or sanitizer report: see the log)")
        for name in failed:
            print(f"       failed: {name}")
        if missing:
            print(f"       {len(missing)} listed tests never ran, the first: {missing[0]}")
        print(f"       log: {log}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
