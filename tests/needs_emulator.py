#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Stands for a test that runs what a build for another system made, where the build names no
emulator to run it: prints why the test is skipped and ends with status 77.

Usage: needs_emulator.py REASON [EMULATOR...]

EMULATOR is the build's CMAKE_CROSSCOMPILING_EMULATOR, which must be empty: a build that names one
runs the test itself, and a skip there would hide it, so it fails instead.
"""

import sys

SKIP = 77


def main():
    reason, emulator = sys.argv[1], sys.argv[2:]
    if emulator:
        sys.exit(f"FAIL: skipped for want of an emulator, yet the build names one: {' '.join(emulator)}")
    print(f"SKIP: {reason}")
    return SKIP


if __name__ == "__main__":
    sys.exit(main())
