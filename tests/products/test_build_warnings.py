#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""The two places where a warning of the build's tools fails: the shared helper of the tests that
run builds of their own (build_warnings.py), on each shape of warning line and on lines that are no
build's warning; and the link launcher of the builds that make warnings errors (link_warnings.sh),
on stand-in links, alone and in front of record_link.sh, which must still record the link.

Usage: test_build_warnings.py --launcher link_warnings.sh --record-link record_link.sh --cmake PATH
"""

import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # importing the helper writes nothing into the sources
from build_warnings import BuildWarned, refuse_warnings, warning_lines  # noqa: E402

OPTIONS = argparse.Namespace()
TIMEOUT = 60
HELPER = pathlib.Path(__file__).with_name("build_warnings.py")

# Lines as the build's tools print them, each a warning.
WARNINGS = [
    "lto-wrapper: warning: using serial compilation of 4 LTRANS jobs",
    "/root/korvalen/frame/format.cpp:12:7: warning: unused variable 'x' [-Wunused-variable]",
    "korvalen/frame/format.cpp:3: Warning: planted",
    "<artificial>:3: Warning: ignoring changed section attributes for .text",
    "/usr/bin/ld: warning: -z nosuchopt ignored",
    "/usr/bin/ld: warning: x.o: missing .note.GNU-stack section implies executable stack",
    "/usr/lib/gcc-cross/aarch64-linux-gnu/14/../../../../aarch64-linux-gnu/bin/ld: libc.a(getpw.o): "
    "warning: relocation in read-only section",
    "(.text+0x5c): warning: Using 'getpwuid' in statically linked applications requires the same glibc",
    "main.cpp:(.text+0x9): warning: the use of `tmpnam' is dangerous",
    "cc1plus: warning: command-line option '-Wmissing-prototypes' is valid for C/ObjC but not for C++",
    "x86_64-w64-mingw32-g++-posix: warning: '-x c' after last input file has no effect",
    "clang++-19: warning: argument unused during compilation: '-static' [-Wunused-command-line-argument]",
    "lto1: warning: using serial compilation",
    "<command-line>: warning: \"FOO\" redefined",
    "<built-in>: warning: \"__STDC_VERSION__\" redefined",
]
# Lines of the tests and of other tools, none a build's warning.
OTHERS = [
    "e2e cases: 120 run, 3 skipped",
    "warning: Could not canonicalize hostname: vm",
    "dpkg-shlibdeps: warning: binaries to analyze should already be installed in their package's directory",
    "dh_missing: warning: usr/share/doc/korvalen/README.md exists in debian/tmp but is not installed",
    "RPM build warnings:",
    "ninja: warning: premature end of file; recovering",
    "CMake Warning (dev) at CMakeLists.txt:3 (project):",
    "/usr/lib/python3/x.py:12: DeprecationWarning: the warning: module is old",
    "troff:<standard input>:12: warning: cannot select font 'CW'",
    "  /usr/bin/ld: warning: -z nosuchopt ignored",  # quoted by a failure message, indented
]

# A stand-in for a link command: prints $TRACE on its standard output (the linker's trace, which
# record_link.sh asks for) and $SAYS on its error output, makes the file after -o and ends with
# status $STATUS.
LINK = """made='' previous=''
for argument
do
  [ "$previous" = -o ] && made=$argument
  previous=$argument
done
[ -z "$TRACE" ] || printf '%s\\n' "$TRACE"
[ -z "$SAYS" ] || printf '%s\\n' "$SAYS" >&2
: > "$made"
exit "${STATUS:-0}"
"""


class Helper(unittest.TestCase):
    def test_each_shape_is_a_warning_and_nothing_else_is(self):
        for line in WARNINGS:
            with self.subTest(line=line):
                self.assertEqual(warning_lines(f"[3/9] Linking CXX executable korvalen\n{line}\nmore\n"), [line])
        for line in OTHERS:
            with self.subTest(line=line):
                self.assertEqual(warning_lines(f"{line}\n"), [])

    def test_the_failure_names_the_build_and_each_line_once(self):
        text = "\n".join([*OTHERS, WARNINGS[0], WARNINGS[4], WARNINGS[0]]) + "\n"
        with self.assertRaises(BuildWarned) as caught:
            refuse_warnings("the build step", text)
        self.assertEqual(str(caught.exception), f"the build step warns:\n  {WARNINGS[0]}\n  {WARNINGS[4]}")
        refuse_warnings("the build step", "\n".join(OTHERS))

    def test_the_command_fails_on_a_file_that_warns(self):
        with tempfile.TemporaryDirectory() as folder:
            clean, warned = pathlib.Path(folder, "clean.txt"), pathlib.Path(folder, "warned.txt")
            clean.write_text("\n".join(OTHERS) + "\n")
            warned.write_text(f"[1/2] Building\n{WARNINGS[1]}\n")
            for files, status, said in (([clean], 0, ""),
                                        ([clean, warned], 1, f"FAIL: the build ({warned}) warns:\n  {WARNINGS[1]}\n"),
                                        ([pathlib.Path(folder, "missing.txt")], 1, "No such file")):
                with self.subTest(files=files):
                    ran = subprocess.run([sys.executable, HELPER, "the build", *files], capture_output=True,
                                         text=True, timeout=TIMEOUT)
                    self.assertEqual(ran.returncode, status, ran.stderr)
                    self.assertIn(said, ran.stderr)


class Launcher(unittest.TestCase):
    def setUp(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.work = pathlib.Path(work.name)
        self.link = self.work / "link.sh"
        self.link.write_text(LINK)
        self.made = self.work / "korvalen"

    def run_link(self, *front, **environment):
        """The stand-in link of korvalen behind the launcher (and FRONT): its status and output."""
        command = ["sh", OPTIONS.launcher, *front, "sh", self.link, "main.o", "-o", self.made]
        ran = subprocess.run(command, cwd=self.work, env={**os.environ, **environment}, capture_output=True,
                             text=True, timeout=TIMEOUT)
        return ran.returncode, ran.stdout, ran.stderr

    def test_a_link_that_warns_fails_and_loses_its_output(self):
        warning = "/usr/bin/ld: warning: -z nosuchopt ignored"
        for says in (warning, "lto-wrapper: warning: using serial compilation of 2 LTRANS jobs"):
            with self.subTest(says=says):
                status, out, err = self.run_link(SAYS=says)
                self.assertEqual(status, 1, err)
                self.assertEqual(out, f"{says}\n", "the link's output is passed through")
                self.assertIn(f"the link of {self.made} warns", err)
                self.assertIn(says, err)
                self.assertFalse(self.made.exists(), "the output of a link that warned is left for the next build")

    def test_a_clean_link_passes_with_its_output_and_a_failed_one_keeps_its_status(self):
        status, out, err = self.run_link(SAYS="linked in 2 passes")
        self.assertEqual((status, out, err), (0, "linked in 2 passes\n", ""))
        self.assertTrue(self.made.exists())
        status, out, _ = self.run_link(SAYS="collect2: error: ld returned 1 exit status", STATUS="3")
        self.assertEqual((status, out), (3, "collect2: error: ld returned 1 exit status\n"))

    def test_in_front_of_record_link_the_link_is_recorded_and_its_warning_fails(self):
        archive = self.work / "outside" / "libc.a"
        archive.parent.mkdir()
        archive.write_bytes(b"!<arch>\n")
        record = self.work / "build" / "linked-archives.txt"
        record.parent.mkdir()
        front = ["sh", OPTIONS.record_link, OPTIONS.cmake, record, record.parent]
        status, out, err = self.run_link(*front, TRACE=f"({archive})printf.o")
        self.assertEqual((status, out, err), (0, "", ""))
        recorded = rf"^{re.escape(str(archive))}\t[0-9a-f]{{64}}\t[^\t]+\t[^\t]+\tprintf\.o\n$"
        self.assertRegex(record.read_text(), recorded,
                         "the record names the archive and the member that the link took")
        record.unlink()
        status, out, err = self.run_link(*front, TRACE=f"({archive})printf.o", SAYS="/usr/bin/ld: warning: planted")
        self.assertEqual((status, out), (1, "/usr/bin/ld: warning: planted\n"), err)
        self.assertIn(f"the link of {self.made} warns", err)
        self.assertTrue(record.exists(), "the link that warned went through record_link.sh")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    for option in ("--launcher", "--record-link"):
        parser.add_argument(option, required=True, type=lambda name: pathlib.Path(name).resolve())
    parser.add_argument("--cmake", required=True)
    OPTIONS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
