#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Has lintian check the .deb of a build, pedantically and with every tag.

Usage: test_lintian.py --packages FOLDER --lintian PATH

FOLDER holds the packages as the build's package step leaves them.

Fails on any error or warning tag, and when lintian cannot check the package; prints what lintian
said either way, so that the info and pedantic tags that remain are seen.
"""

import pathlib
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # importing the helper writes nothing into the sources
from command_line import parser_requiring  # noqa: E402

TIMEOUT = 60  # seconds for lintian
TAG = re.compile(r"^([EWIPXOCN]): (\S+)(?: \w+)?: (\S+)(.*)$")


def main():
    parser = parser_requiring("--packages", "--lintian")
    options = parser.parse_args()
    packages = sorted(pathlib.Path(options.packages).glob("*.deb"))
    if len(packages) != 1:
        sys.exit(f"FAIL: {options.packages} holds {len(packages)} .deb files, not one")
    # Exit status 2 is "tags of the levels given to --fail-on were found", 1 is lintian failing.
    # An override shipped in the package must not hide a tag from the check.
    checked = subprocess.run([options.lintian, "--pedantic", "--display-info", "--display-experimental",
                              "--tag-display-limit", "0", "--no-override", "--fail-on", "error,warning",
                              str(packages[0])],
                             capture_output=True, text=True, timeout=TIMEOUT)
    print(f"lintian {packages[0].name}: status {checked.returncode}")
    print(checked.stdout, end="")
    lines = checked.stdout.splitlines()
    unread = [line for line in lines if not TAG.match(line)]
    failing = [line for line in lines if line[:2] in ("E:", "W:")]
    if checked.returncode not in (0, 2) or unread:
        sys.exit(f"FAIL: lintian could not check the package:\n{checked.stderr}" + "\n".join(unread))
    if failing or checked.returncode:
        sys.exit(f"FAIL: {len(failing)} error or warning tags")
    print(f"PASS: no error or warning tag ({len(lines)} other tags)")


if __name__ == "__main__":
    main()
