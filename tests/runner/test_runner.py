#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Runs tests/run on stand-in legs and checks what it prints, where the logs go and its status.

Usage: test_runner.py --run PATH

tests/run is copied into a folder of its own, where build/ is the stand-ins' and build/logs/ the
copy's; a stand-in cmake first on PATH plays each leg's workflow: its output, ctest's LastTest.log
and Wine's tally in the leg's build folder, its status.
"""

import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

RUN = ""
TIMEOUT = 60

# The stand-in cmake: "cmake --workflow --preset LEG" prints the leg's output, sleeps if told to,
# notes that the leg ran, and ends with the leg's status.
STAND_IN = """#!/bin/sh
leg=$3
echo "$leg" >> "$LEGS/called"
cat "$LEGS/$leg.out"
sleep "$(cat "$LEGS/$leg.sleep" 2>/dev/null || echo 0)"
exit "$(cat "$LEGS/$leg.status")"
"""


def workflow(leg, steps, last=None):
    """A workflow's output up to the step it ends in; the test step's part given as LAST."""
    kinds = ["configure", "build", "test", "package"]
    text = ""
    for number, kind in enumerate(kinds[:steps], 1):
        text += f'Executing workflow step {number} of 4: {kind} preset "{leg}"\n\n'
        if kind == "test" and last is not None:
            text += last
    return text


def ctest(folder, results):
    """ctest's output for tests of the given results, as a workflow prints it."""
    lines = [f"Test project {folder}"]
    for number, (name, status) in enumerate(results, 1):
        stars = "" if status == "Passed" else "***"
        lines.append(f"{number}/{len(results)} Test #{number}: {name} {'.' * 20}{stars}{status}    0.10 sec")
    return "\n".join(lines) + "\n\n"


def last_test_log(outputs):
    """LastTest.log with each test's output."""
    text = ""
    for number, (name, output) in enumerate(outputs.items(), 1):
        text += (f"{number}/{len(outputs)} Testing: {name}\n{number}/{len(outputs)} Test: {name}\n"
                 f'Command: "x"\nDirectory: /\n"{name}" start time: now\nOutput:\n{"-" * 58}\n'
                 f"{output}<end of output>\nTest time =   0.10 sec\n{'-' * 58}\nTest Passed.\n\n")
    return text


GTEST_SUITE = ("[==========] 9 tests from 3 test suites ran. (5 ms total)\n[  PASSED  ] 8 tests.\n"
               "[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] A.B\n")
E2E = "Ran 3 tests in 0.1s\n\nOK (skipped=2)\ne2e cases: 12 run, 3 skipped\n"


class Run(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.folder)
        (self.folder / "tests").mkdir()
        # The runner's bytes only: its mode may be read-only, as in a read-only source tree.
        shutil.copyfile(RUN, self.folder / "tests/run")
        (self.folder / "tests/run").chmod(0o755)
        self.legs = self.folder / "legs"
        self.legs.mkdir()
        bin_ = self.folder / "bin"
        bin_.mkdir()
        (bin_ / "cmake").write_text(STAND_IN)
        (bin_ / "cmake").chmod(0o755)
        self.environment = dict(os.environ, PATH=f"{bin_}{os.pathsep}{os.environ['PATH']}", LEGS=str(self.legs))
        # One leg that passes with tests of several cases in it, Windows with Wine's tally, one
        # that fails in its build step, and one whose tests fail.
        self.leg("linux", 0, workflow("linux", 4, ctest(self.build("linux"), [
            ("Suite.Case", "Passed"), ("Suite.Skipped", "Skipped"), ("e2e.StandardOutput", "Passed"),
            ("products.packages", "Passed")])), {"e2e.StandardOutput": E2E, "Suite.Case": GTEST_SUITE})
        self.leg("windows", 0, workflow("windows", 4, ctest(self.build("windows"), [
            ("unit.suite", "Passed"), ("e2e.Options", "Passed")])), {"unit.suite": GTEST_SUITE, "e2e.Options": E2E},
            wine="1 1\n0 0\n2 2\n")
        self.leg("deb", 2, workflow("deb", 2) + "ninja: build stopped: subcommand failed.\n")
        self.leg("linux-arm64", 8, workflow("linux-arm64", 3, ctest(self.build("linux-arm64"), [
            ("e2e.Options", "Failed"), ("products.package", "Failed"), ("products.packages", "Not Run"),
            ("e2e.Input", "Passed")])), {"e2e.Options": E2E})
        # A leg whose tests did not run this time, though an earlier run left their log.
        self.leg("asan", 1, workflow("asan", 1) + "CMake Error: no such compiler\n", {"e2e.Input": E2E})

    def build(self, leg):
        return self.folder / "build" / leg

    def leg(self, name, status, output, outputs=None, wine=None):
        (self.legs / f"{name}.out").write_text(output)
        (self.legs / f"{name}.status").write_text(str(status))
        if outputs:
            log = self.build(name) / "Testing/Temporary/LastTest.log"
            log.parent.mkdir(parents=True)
            log.write_text(last_test_log(outputs))
        if wine:
            (self.build(name) / "wine-starts.txt").write_text(wine)

    def run_legs(self, *arguments):
        ran = subprocess.run([self.folder / "tests/run", *arguments], cwd=self.folder, env=self.environment,
                             capture_output=True, text=True, timeout=TIMEOUT)
        called = self.legs / "called"
        return ran, called.read_text().split() if called.exists() else []

    def test_each_leg_runs_into_its_log_and_a_failed_one_does_not_stop_the_rest(self):
        ran, called = self.run_legs("linux", "deb", "linux-arm64", "asan", "windows")
        self.assertEqual(called, ["linux", "deb", "linux-arm64", "asan", "windows"])
        for leg in called:
            self.assertEqual((self.folder / f"build/logs/{leg}.log").read_text(),
                             (self.legs / f"{leg}.out").read_text(), f"the log of {leg}")
        # Tests run: ctest's, a test that counts its cases as those (GoogleTest's 8 of 9 run, the
        # end-to-end harness's 12); skipped: ctest's and those cases' (1, 3).
        ends = {
            "linux": "leg linux: passed, N s, 21 tests run, 5 skipped",
            "deb": "leg deb: failed in its build step, N s; log build/logs/deb.log",
            "linux-arm64": "leg linux-arm64: failed in its tests, N s, 14 tests run, 3 skipped;"
                           " log build/logs/linux-arm64.log",
            "asan": "leg asan: failed in its configure step, N s; log build/logs/asan.log",
            "windows": "leg windows: passed, N s, 20 tests run, 4 skipped, Wine start failures 3, restarts 3",
        }
        expected = []
        for leg in called:
            expected += [f"leg {leg}: started, log build/logs/{leg}.log", ends[leg]]
            if leg == "linux-arm64":
                expected += ["  failed: e2e.Options (Failed)", "  failed: products.package (Failed)",
                             "  failed: products.packages (Not Run)"]
        expected += ["", *(ends[leg] for leg in called), "2 passed, 3 failed"]
        self.assertEqual(re.sub(r"\b\d+ s\b", "N s", ran.stdout).splitlines(), expected)
        self.assertEqual(ran.returncode, 1)

    def test_the_legs_that_are_not_run_count_as_failed(self):
        cases = [
            # arguments, seconds after which no leg starts, the legs run, the closing lines, the status
            (["linux", "windows"], None, ["linux", "windows"], ["2 passed, 0 failed"], 0),
            (["--fail-fast", "deb", "windows"], None, ["deb"],
             ["leg windows: not run, --fail-fast after a failed leg", "0 passed, 2 failed (1 not run)"], 1),
            (["linux", "windows", "deb"], 1, ["linux"],
             ["leg windows: not run, 0 minutes had passed", "leg deb: not run, 0 minutes had passed",
              "1 passed, 2 failed (2 not run)"], 1),
        ]
        run = (self.folder / "tests/run").read_text()
        for arguments, last_start, legs, closing, status in cases:
            with self.subTest(arguments=arguments):
                (self.legs / "called").unlink(missing_ok=True)
                timed = run
                if last_start:
                    # The first leg outlasts the time after which no leg starts.
                    timed, changed = re.subn(r"(?m)^LAST_START = .*$", f"LAST_START = {last_start}", run)
                    self.assertEqual(changed, 1, "no LAST_START in tests/run")
                    (self.legs / f"{legs[0]}.sleep").write_text(str(last_start + 0.5))
                (self.folder / "tests/run").write_text(timed)
                ran, called = self.run_legs(*arguments)
                self.assertEqual(called, legs)
                self.assertEqual(ran.stdout.splitlines()[-len(closing):], closing)
                self.assertEqual(ran.returncode, status, ran.stdout + ran.stderr)

    def test_a_warning_of_the_build_tools_fails_a_leg_that_passed(self):
        # Lines as the build tools print them, each a fault; and lines of other tools with
        # "warning:" in them, none a fault.
        warnings = [
            "lto-wrapper: warning: using serial compilation of 4 LTRANS jobs",
            "/root/korvalen/frame/format.cpp:12:7: warning: unused variable 'x' [-Wunused-variable]",
            "<artificial>:3: Warning: ignoring changed section attributes for .text",
            "/usr/bin/ld: warning: x.o: missing .note.GNU-stack section implies executable stack",
            "/usr/lib/gcc-cross/aarch64-linux-gnu/14/../../../../aarch64-linux-gnu/bin/ld: libc.a(getpw.o): "
            "warning: relocation in read-only section",
            "(.text+0x5c): warning: Using 'getpwuid' in statically linked applications requires the same glibc",
            "main.cpp:(.text+0x9): warning: the use of `tmpnam' is dangerous",
            "cc1plus: warning: command-line option '-Wmissing-prototypes' is valid for C/ObjC but not for C++",
            "x86_64-w64-mingw32-g++-posix: warning: '-x c' after last input file has no effect",
            "clang++-19: warning: argument unused during compilation: '-static' [-Wunused-command-line-argument]",
            "lto1: warning: using serial compilation",
            "<command-line>: warning: \"_FORTIFY_SOURCE\" redefined",
            "<built-in>: warning: \"__STDC_VERSION__\" redefined",
        ]
        others = [
            "dpkg-shlibdeps: warning: binaries to analyze should already be installed in their package's directory",
            "dh_missing: warning: usr/share/doc/korvalen/README.md exists in debian/tmp but is not installed",
            "warning: Could not canonicalize hostname: vm",
            "RPM build warnings:",
            "ninja: warning: premature end of file; recovering",
            "CMake Warning (dev) at CMakeLists.txt:3 (project):",
            "/usr/lib/python3/x.py:12: DeprecationWarning: the warning: module is old",
            "troff:<standard input>:12: warning: cannot select font 'CW'",
        ]
        shown = "lto-wrapper: warning: using serial compilation of 4 LTRANS jobs"
        cases = [
            # the leg's own output, what its tests' outputs hold (in LastTest.log), the lines listed
            ("\n".join([shown, *others]) + "\n", "\n".join(others[:2]) + "\n",
             [f"build warning in the log: {shown}"]),
            # Hidden by ctest, which prints a passed test's output only when verbose.
            ("\n".join(others) + "\n", "\n".join([*others, *warnings]) + "\n",
             [f"build warning in the output of products.packages: {line}" for line in warnings[:10]]
             + [f"{len(warnings) - 10} more build warning lines"]),
            # Printed by a verbose ctest too: listed once.
            (f"{shown}\n", f"{shown}\n", [f"build warning in the log: {shown}"]),
            ("\n".join(others) + "\n", "\n".join(others) + "\n", []),
        ]
        for number, (output, tested, listed) in enumerate(cases):
            with self.subTest(case=number):
                shutil.rmtree(self.build("linux"))
                self.leg("linux", 0, workflow("linux", 4, ctest(self.build("linux"), [
                    ("e2e.StandardOutput", "Passed"), ("products.packages", "Passed")]) + output),
                    {"e2e.StandardOutput": E2E, "products.packages": tested})
                ran, _ = self.run_legs("linux")
                lines = re.sub(r"\b\d+ s\b", "N s", ran.stdout).splitlines()
                if listed:
                    end = ("leg linux: failed: its build tools warn, N s, 13 tests run, 3 skipped;"
                           " log build/logs/linux.log")
                    self.assertEqual(lines[1:lines.index("")], [end] + [f"  failed: {line}" for line in listed])
                    self.assertEqual((lines[-1], ran.returncode), ("0 passed, 1 failed", 1))
                else:
                    self.assertEqual((lines[1], ran.returncode),
                                     ("leg linux: passed, N s, 13 tests run, 3 skipped", 0), ran.stdout)

    def test_a_leg_whose_tests_outputs_cannot_be_read_fails(self):
        # Its tests ran and passed, but where their outputs should be there is nothing to look in
        # for build warnings: not read as "none there".
        shutil.rmtree(self.build("linux"))
        self.leg("linux", 0, workflow("linux", 4, ctest(self.build("linux"), [("e2e.Input", "Passed")])))
        ran, _ = self.run_legs("linux")
        lines = re.sub(r"\b\d+ s\b", "N s", ran.stdout).splitlines()
        self.assertEqual(lines[1], "leg linux: failed: its tests' outputs cannot be read, to look for build"
                                   " warnings, N s, 1 tests run, 0 skipped; log build/logs/linux.log")
        self.assertEqual((lines[-1], ran.returncode), ("0 passed, 1 failed", 1))

    def test_an_unknown_leg_runs_nothing_and_names_the_legs(self):
        ran, called = self.run_legs("linux", "nosuch")
        self.assertEqual((ran.returncode, called, ran.stdout), (2, [], ""))
        self.assertIn("no leg nosuch; the legs are: linux deb linux-arm64", ran.stderr)


def main():
    global RUN
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", required=True)
    RUN = parser.parse_args().run
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
