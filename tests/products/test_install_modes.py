#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Installs a build under a strict umask and checks the mode of everything installed.

Usage: test_install_modes.py --cmake PATH --build FOLDER

Each case runs `cmake --install FOLDER` in a new folder under a umask that takes bits from every
folder mkdir makes: into a new prefix, and as the packages' staging does, under DESTDIR. Every
folder the install made must be drwxr-xr-x, the executable rwxr-xr-x and every other file
rw-r--r--, whatever the umask.
"""

import argparse
import os
import pathlib
import stat
import subprocess
import sys
import tempfile
import unittest

OPTIONS = argparse.Namespace()
TIMEOUT = 60  # seconds for an install
PROGRAM = "bin/korvalen"
# Files that every Linux install holds, beside the executable.
REQUIRED = ["share/man/man1/korvalen.1.gz"]

# umask, how the install is told where to go: the prefix, or DESTDIR under which the prefix goes.
CASES = [
    (0o077, "prefix"),
    (0o027, "destdir"),
]


def modes(top):
    """{path relative to TOP: mode bits} of TOP and everything under it, symbolic links refused."""
    found = {".": stat.S_IMODE(top.lstat().st_mode)}
    for path in top.rglob("*"):
        info = path.lstat()
        if stat.S_ISLNK(info.st_mode):
            raise AssertionError(f"{path} is a symbolic link")
        found[path.relative_to(top).as_posix()] = stat.S_IMODE(info.st_mode)
    return found


class InstallModes(unittest.TestCase):
    def test_modes(self):
        for umask, way in CASES:
            with self.subTest(umask=oct(umask), way=way), tempfile.TemporaryDirectory() as folder:
                work = pathlib.Path(folder)
                environment = dict(os.environ)
                environment.pop("DESTDIR", None)
                if way == "prefix":
                    top = work / "new" / "prefix"
                    command = [OPTIONS.cmake, "--install", OPTIONS.build, "--prefix", str(top)]
                else:
                    environment["DESTDIR"] = str(work / "stage")
                    top = work / "stage" / "usr"
                    command = [OPTIONS.cmake, "--install", OPTIONS.build, "--prefix", "/usr"]
                installed = subprocess.run(command, env=environment, capture_output=True, text=True,
                                           timeout=TIMEOUT, preexec_fn=lambda: os.umask(umask))
                self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
                found = modes(top)
                for path in [PROGRAM] + REQUIRED:
                    self.assertIn(path, found, f"{path} was not installed")
                expected = {}
                for path in found:
                    if (top / path).is_dir():
                        expected[path] = 0o755
                    else:
                        expected[path] = 0o755 if path == PROGRAM else 0o644
                wrong = {path: oct(mode) for path, mode in found.items() if mode != expected[path]}
                self.assertEqual(wrong, {}, f"modes that should be {{folders, {PROGRAM}: 0o755, "
                                            f"other files: 0o644}}; installed: {sorted(found)}")
                if way == "destdir":
                    # The stage's own folder is the install's too, as the packages' staging has it.
                    self.assertEqual(stat.S_IMODE((work / "stage").stat().st_mode), 0o755, "DESTDIR")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.parse_args(namespace=OPTIONS)
    unittest.main(argv=sys.argv[:1], verbosity=2)


if __name__ == "__main__":
    main()
