#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Checks the sources against the REUSE rules with Debian's reuse: every file states its licence and
copyright, and every licence named has its text in LICENSES/.

Usage: test_reuse.py --sources FOLDER [--reuse PATH]

Lints a clean copy of the sources, never the tree itself, where a build folder would be linted too:
the files git tracks when the sources are a checkout, else the tree less build/ and .git/. Also
checks that LICENSES/MIT.txt is the licence that LICENSE holds.
"""

import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 120  # seconds for git, and again for reuse


def tracked_files(sources: pathlib.Path) -> list:
    """The files git tracks, as they are in the working tree; None when the sources are no checkout."""
    if shutil.which("git") is None:
        return None
    listed = subprocess.run(["git", "-C", str(sources), "ls-files", "-z"], capture_output=True,
                            timeout=TIMEOUT)
    if listed.returncode != 0:
        return None
    # A file deleted but not yet committed is listed still: only what is there is linted.
    return [name for name in listed.stdout.decode().split("\0")
            if name and (sources / name).is_file()]


def copy_sources(sources: pathlib.Path, target: pathlib.Path) -> str:
    """Copies the sources into target; returns which files were taken."""
    names = tracked_files(sources)
    if names is not None:
        for name in names:
            (target / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(sources / name, target / name, follow_symlinks=False)
        return f"the {len(names)} files git tracks"
    shutil.copytree(sources, target, symlinks=True, dirs_exist_ok=True,
                    ignore=lambda folder, names: [name for name in names if name in ("build", ".git")]
                    if pathlib.Path(folder) == sources else [])
    return "the source tree less build/ and .git/ (not a git checkout)"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sources", required=True, type=pathlib.Path)
    parser.add_argument("--reuse", default="")
    options = parser.parse_args()
    if not options.reuse:
        sys.exit("FAIL: reuse is missing: Debian's package reuse gives it (tools/setup test installs it)")
    sources = options.sources.resolve()
    if (sources / "LICENSES" / "MIT.txt").read_bytes() != (sources / "LICENSE").read_bytes():
        sys.exit("FAIL: LICENSES/MIT.txt is not the licence that LICENSE holds")
    with tempfile.TemporaryDirectory() as folder:
        taken = copy_sources(sources, pathlib.Path(folder))
        linted = subprocess.run([options.reuse, "--root", folder, "lint"], capture_output=True,
                                text=True, timeout=TIMEOUT)
    print(f"reuse lint on {taken}: status {linted.returncode}")
    print(linted.stdout, end="")
    if linted.returncode != 0:
        sys.exit(f"FAIL: the sources do not follow the REUSE rules\n{linted.stderr}")
    print("PASS")


if __name__ == "__main__":
    main()
