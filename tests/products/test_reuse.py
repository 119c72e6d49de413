#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Checks the sources against the REUSE rules with Debian's reuse: every file states its licence and
copyright, and every licence named has its text in LICENSES/.

Usage: test_reuse.py --sources FOLDER --cmake PATH [--reuse PATH]

Lints a clean copy of the sources (source_copy.py), never the tree itself, where a build folder
would be linted too. Also checks that LICENSES/MIT.txt is the licence that LICENSE holds.
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # importing the helper writes nothing into the sources
from source_copy import copy_sources  # noqa: E402

TIMEOUT = 120  # seconds for reuse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sources", required=True, type=pathlib.Path)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--reuse", default="")
    options = parser.parse_args()
    if not options.reuse:
        sys.exit("FAIL: reuse is missing: Debian's package reuse gives it (tools/setup test installs it)")
    sources = options.sources.resolve()
    if (sources / "LICENSES" / "MIT.txt").read_bytes() != (sources / "LICENSE").read_bytes():
        sys.exit("FAIL: LICENSES/MIT.txt is not the licence that LICENSE holds")
    with tempfile.TemporaryDirectory() as folder:
        copy = pathlib.Path(folder) / "korvalen"
        taken = copy_sources(options.cmake, sources, copy)
        linted = subprocess.run([options.reuse, "--root", str(copy), "lint"], capture_output=True,
                                text=True, timeout=TIMEOUT)
    print(f"reuse lint on {taken}: status {linted.returncode}")
    print(linted.stdout, end="")
    if linted.returncode != 0:
        sys.exit(f"FAIL: the sources do not follow the REUSE rules\n{linted.stderr}")
    print("PASS")


if __name__ == "__main__":
    main()
