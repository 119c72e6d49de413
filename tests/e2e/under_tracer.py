#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Runs an end-to-end group under `strace -f`, so that the strace it uses cannot trace: it must pass,
its traced cases skipped with the reason.

Usage: under_tracer.py --harness test_program.py ARGUMENTS... (the harness's own arguments)
Status 77 when strace is not installed, and when this strace cannot trace either (this test itself
run under a tracer, or where ptrace is forbidden): strace said that ptrace was refused, and said
nothing else, so the harness never started. Any other end fails.
"""

import argparse
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # importing the harness writes nothing into the sources
from test_program import Posix  # noqa: E402

REASON = "strace cannot trace here"
SKIP = 77


def refused_alone(output: str, strace: str):
    """strace's refusal to trace, when OUTPUT is strace's own lines and nothing else; else None."""
    lines = [line for line in output.splitlines() if line.strip()]
    if not lines or not all(line.startswith((f"{strace}: ", "strace: ")) for line in lines):
        return None
    refused = Posix.REFUSED.search(output.encode())
    return refused and refused[0].decode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--harness", required=True)
    parser.add_argument("arguments", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    strace = shutil.which("strace")
    if not strace:
        print("strace is not installed: no tracer to run the harness under", file=sys.stderr)
        sys.exit(SKIP)
    done = subprocess.run([strace, "-f", "-o", "/dev/null", sys.executable, options.harness,
                           *options.arguments], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=600)
    output = done.stdout + done.stderr
    # Indented, so that tests/run counts this test as one rather than the harness's cases, whose
    # skips here are what it checks.
    print("".join(f"  {line}" for line in output.splitlines(keepends=True)))
    counts = re.search(r"^e2e cases: (\d+) run, (\d+) skipped$", output, re.MULTILINE)
    skips = output.count(REASON)
    refused = done.returncode > 0 and refused_alone(output, strace)
    if refused:
        print(f"SKIP: strace -f cannot trace here, so the harness never started: {refused}")
        sys.exit(SKIP)
    if done.returncode != 0 or not counts:
        sys.exit(f"the harness under strace -f ended with {done.returncode}, cases: {counts}")
    if skips == 0:
        sys.exit(f"no case was skipped with {REASON!r}")
    print(f"under strace -f: {counts[0]}; {skips} skipped with {REASON!r}")


if __name__ == "__main__":
    main()
