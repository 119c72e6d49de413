#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""This build's part of the record of what built the release names the package of the C library
that its link read, as Debian's own dpkg-query names the owner of that file.

Usage: test_build_record.py --record build-tools.txt --compiler PATH --library NAME

NAME is the C library's file that the link reads (libc.a for a static build, libc.so for a dynamic
one, libmsvcrt.a for Windows), which the compiler finds (-print-file-name). A record made without
the link's list of files (notices/linked-files.txt) would name the compiler and the tools but no
library, and a rebuild with another C library could not be told from a fault.
"""

import os
import pathlib
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # importing the helper writes nothing into the sources
from command_line import parser_requiring  # noqa: E402

OPTIONS = None
TIMEOUT = 60


def built_with(text):
    """The package names of the record's Built-With field."""
    names, inside = [], False
    for line in text.splitlines():
        if not line.startswith(" "):
            inside = line.startswith("Built-With:")
        elif inside:
            names.append(line.split()[0].split(":")[0])
    return names


class BuildRecord(unittest.TestCase):
    longMessage = False

    def test_the_record_names_the_c_librarys_package(self):
        record = pathlib.Path(OPTIONS.record)
        self.assertTrue(record.is_file(), f"{record} was not made by the build")
        found = subprocess.run([OPTIONS.compiler, f"-print-file-name={OPTIONS.library}"], capture_output=True,
                               text=True, timeout=TIMEOUT, check=True).stdout.strip()
        library = os.path.realpath(found)
        self.assertTrue(os.path.isfile(library), f"the compiler finds no {OPTIONS.library} ({found!r})")
        searched = subprocess.run(["dpkg-query", "--search", library], capture_output=True, text=True,
                                  timeout=TIMEOUT)
        self.assertEqual(searched.returncode, 0, f"dpkg-query knows no package of {library}: {searched.stderr}")
        owner = searched.stdout.split(":")[0].strip()
        named = built_with(record.read_text())
        self.assertTrue(named, f"{record} has no Built-With packages")
        self.assertIn(owner.split(":")[0], named,
                      f"{record} does not name {owner}, the package of {library} that the link read: {named}")


def main():
    global OPTIONS
    OPTIONS = parser_requiring("--record", "--compiler", "--library").parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
