#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Checks that every test of an older CPU runs under the command that its probe proves.

Usage: test_commands.py --ctest PATH --build FOLDER --cpus CPU... -- EMULATOR...

cpu.refuses-MARCH.CPU proves only its own command: that the CPU's emulator, EMULATOR with
`-cpu CPU` after its first word, refuses an instruction newer than the CPU. Read from ctest's own
listing of the build (--show-only=json-v1), the probe must run under that command, and so must
each run of the CPU (unit.suite.cpu-CPU, and e2e.GROUP.cpu-CPU for each end-to-end group that the
build runs on the default CPU): the words before the executable, which ends each command, are the
probe's. A planted fault of each kind (a run under the bare emulator, one under another CPU, a
probe under the bare emulator, a run left out) must then be named, so that the check cannot go
silent.
"""

import argparse
import json
import pathlib
import re
import subprocess
import sys
import tempfile

TIMEOUT = 60


def listing(ctest, build):
    """{test name: its command} as ctest lists the build's tests. Listed from a folder of its own,
    which only includes the build's, so that the listing's log does not overwrite the one of the
    ctest that runs this test."""
    with tempfile.TemporaryDirectory() as folder:
        (pathlib.Path(folder) / "CTestTestfile.cmake").write_text(f"subdirs({json.dumps(str(build))})\n")
        listed = subprocess.run([ctest, "--show-only=json-v1"], cwd=folder, capture_output=True, text=True,
                                timeout=TIMEOUT)
    if listed.returncode:
        raise SystemExit(f"FAIL: could not list the tests of {build} ({listed.returncode}): {listed.stderr}")
    tests = {test["name"]: test.get("command", []) for test in json.loads(listed.stdout)["tests"]}
    if not tests:
        raise SystemExit(f"FAIL: ctest lists no test in {build}: nothing to check")
    return tests


def faults(tests, cpus, emulator):
    """What in TESTS ({name: command}) runs otherwise than under each CPU's proved command."""
    found = []
    groups = sorted(name for name in tests if re.fullmatch(r"e2e\.[A-Za-z]+", name))
    for cpu in cpus:
        proved = [emulator[0], "-cpu", cpu, *emulator[1:]]
        said = " ".join(proved)
        probes = [name for name in tests if name.startswith("cpu.refuses-") and name.endswith(f".{cpu}")]
        if len(probes) != 1:
            found.append(f"{len(probes)} tests prove the {cpu}'s command, not one: {probes}")
        for probe in probes:
            command = tests[probe]
            under = command[command.index("--") + 1:-1] if "--" in command else command
            if under != proved:
                found.append(f"{probe} runs its probe under `{' '.join(under)}`, not the {cpu}'s command `{said}`")
        wanted = [f"unit.suite.cpu-{cpu}"] + [f"{group}.cpu-{cpu}" for group in groups]
        runs = sorted(name for name in tests if name.endswith(f".cpu-{cpu}"))
        found += [f"{name} is missing: the {cpu} does not run it" for name in wanted if name not in runs]
        for name in runs:
            under = tests[name][-len(proved) - 1:-1]
            if under != proved:
                found.append(f"{name} runs under `{' '.join(under)}`, not the {cpu}'s command `{said}` "
                             f"that {' '.join(probes) or 'its probe'} proves: {' '.join(tests[name])}")
    return found


def bare(command):
    """COMMAND under the emulator without its -cpu."""
    at = command.index("-cpu")
    return command[:at] + command[at + 2:]


def other_cpu(command):
    """COMMAND under the emulator told another CPU, the newest."""
    at = command.index("-cpu")
    return command[:at + 1] + ["max"] + command[at + 2:]


# Faults planted into the listing, each of which the check must name: (what, the test whose
# command is changed, how (None: the test is taken away), what the check must say of it).
PLANTED = [
    ("the unit suite under the bare emulator", "unit.suite.cpu-{cpu}", bare, "unit.suite.cpu-{cpu} runs under"),
    ("an end-to-end group under another CPU", "e2e.Options.cpu-{cpu}", other_cpu, "e2e.Options.cpu-{cpu} runs under"),
    ("the probe under the bare emulator", "cpu.refuses-", bare, "runs its probe under"),
    ("a run left out", "e2e.Input.cpu-{cpu}", None, "e2e.Input.cpu-{cpu} is missing"),
]


def unseen_plants(tests, cpus, emulator):
    """The planted faults that the check does not name."""
    unseen = []
    for cpu in cpus:
        for what, pattern, change, said in PLANTED:
            target = next((name for name in tests if name.startswith(pattern.format(cpu=cpu))
                           and name.endswith(cpu)), None)
            if target is None:
                unseen.append(f"{what} ({cpu}): no test {pattern.format(cpu=cpu)} to plant it in")
                continue
            planted = {name: command for name, command in tests.items() if name != target or change}
            if change:
                planted[target] = change(tests[target])
            if not any(said.format(cpu=cpu) in fault for fault in faults(planted, [cpu], emulator)):
                unseen.append(f"{what} ({cpu}, in {target}) is not named")
    return unseen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ctest", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--cpus", nargs="+", required=True)
    parser.add_argument("emulator", nargs="+")
    options = parser.parse_args()
    tests = listing(options.ctest, pathlib.Path(options.build).resolve())
    found = faults(tests, options.cpus, options.emulator)
    unseen = unseen_plants(tests, options.cpus, options.emulator) if not found else []
    if found or unseen:
        sys.exit("FAIL:\n  " + "\n  ".join(found + [f"the check misses a fault planted: {u}" for u in unseen]))
    runs = sum(name.endswith(tuple(f".cpu-{cpu}" for cpu in options.cpus)) for name in tests)
    print(f"each of {runs} runs and {len(options.cpus)} probes of {', '.join(options.cpus)} runs under its "
          f"CPU's proved command; {len(PLANTED)} faults planted in each CPU's listing are named")


if __name__ == "__main__":
    main()
