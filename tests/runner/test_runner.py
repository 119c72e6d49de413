#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Runs tests/run on stand-in legs and checks what it prints, where the logs go and its status.

Usage: test_runner.py --run PATH [Run.TEST ...]

tests/run is copied into a folder of its own, with the module and data it reads its legs from,
where build/ is the stand-ins' and build/logs/ the copy's; a stand-in cmake first on PATH plays
each leg's workflow: its output, ctest's LastTest.log and Wine's tally in the leg's build folder,
its status; a stand-in tools/release notes each verb it is given, and answers as told.
"""

import argparse
import fcntl
import hashlib
import os
import pathlib
import pty
import re
import runpy
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

RUN = ""
SOURCES = pathlib.Path()
TIMEOUT = 60

# The stand-in cmake: "cmake --workflow --preset LEG" notes that the leg ran and the parallel level
# its ctest would take from the environment ("none": the variable is not set), lays what the leg's
# ctest and package steps write into its build folder, runs the leg's own commands if it has any,
# prints the leg's output (a line "@sleep SECONDS" pauses instead), sleeps if told to, and ends
# with the leg's status.
STAND_IN = """#!/bin/sh
leg=$3
echo "$leg" >> "$LEGS/called"
echo "${CTEST_PARALLEL_LEVEL-none}" > "$LEGS/$leg.parallel"
if [ -d "$LEGS/$leg.tree" ]; then
  mkdir -p "build/$leg" && cp -R "$LEGS/$leg.tree/." "build/$leg/"
fi
if [ -f "$LEGS/$leg.sh" ]; then
  . "$LEGS/$leg.sh"
fi
while IFS= read -r line; do
  case $line in
    "@sleep "*) sleep "${line#@sleep }" ;;
    *) printf '%s\\n' "$line" ;;
  esac
done < "$LEGS/$leg.out"
if [ -f "$LEGS/$leg.sleep" ]; then
  read -r pause < "$LEGS/$leg.sleep"
  sleep "$pause"
fi
read -r status < "$LEGS/$leg.status"
exit "$status"
"""
# The release command: notes its verb, prints the line it is told (or its own) and ends with the
# status it is told.
RELEASE = """import os, pathlib, sys
legs = pathlib.Path(os.environ["LEGS"])
with open(legs / "release", "a") as verbs:
    verbs.write(sys.argv[1] + "\\n")
told = legs / f"release.{sys.argv[1]}"
status, line = told.read_text().split("\\n", 1) if told.exists() else ("0", f"release: {sys.argv[1]} done")
print(line.strip())
sys.exit(int(status))
"""
# Wine's server, as the runner would stop one: notes the prefix it was given.
WINESERVER = """#!/bin/sh
echo "$WINEPREFIX $*" >> "$LEGS/wineserver"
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


def ctest(folder, results, summary=True):
    """ctest's output for tests of the given results, as a workflow prints it, with its summary or,
    as when it was interrupted, without."""
    lines = [f"Test project {folder}"]
    for number, (name, status) in enumerate(results, 1):
        stars = "" if status == "Passed" else "***"
        lines.append(f"{number}/{len(results)} Test #{number}: {name} {'.' * 20}{stars}{status}    0.10 sec")
    if summary:
        counted = [status for _, status in results if status not in ("Skipped", "Not Run (Disabled)")]
        failed = sum(status != "Passed" for status in counted)
        lines.append(f"\n{100 * (len(counted) - failed) // max(len(counted), 1)}% tests passed,"
                     f" {failed} tests failed out of {len(counted)}")
    return "\n".join(lines) + "\n\n"


def junit(results):
    """The results that ctest writes for its test preset's outputJUnitFile, as CMake 3.25 writes
    them for each result."""
    cases = ""
    for name, status in results:
        body = {"Passed": ("run", ""),
                "Failed": ("fail", '<failure message=""/>'),
                "Timeout": ("fail", '<failure message=""/>'),
                "Skipped": ("notrun", '<skipped message="SKIP_RETURN_CODE=77"/>'),
                "Not Run": ("notrun", '<skipped message="Fixture dependency failed"/>'),
                "Not Run (Disabled)": ("disabled", "")}[status]
        cases += (f'\t<testcase name="{name}" classname="{name}" time="0.1" status="{body[0]}">\n'
                  f"\t\t{body[1]}\n\t\t<system-out>the output &amp; more</system-out>\n\t</testcase>\n")
    failures = sum(status in ("Failed", "Timeout") for _, status in results)
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="korvalen" tests="{len(results)}"'
            f' failures="{failures}" disabled="0" skipped="0" hostname="" time="1" timestamp="now" >\n'
            f"{cases}</testsuite>")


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
# What a test prints that runs a ctest of its own, which printed its failed tests' outputs: none
# of it is the leg's.
NESTED = ("the product tests in tree/obj, status 8:\nTest project /tmp/tree/obj\n"
          "1/3 Test #1: e2e.Input ....................***Failed    0.10 sec\n" + E2E + GTEST_SUITE
          + "2/3 Test #2: e2e.Options ..................   Passed    0.10 sec\n"
          "3/3 Test #3: products.package .............***Not Run   0.00 sec\n\n"
          "33% tests passed, 2 tests failed out of 3\n")


def screen(data):
    """What a terminal shows of DATA: its lines at the end, and every line as it stood before a
    carriage return took the cursor back to its start."""
    lines, drawn, column = [""], [], 0
    for character in data:
        if character == "\n":
            lines.append("")
            column = 0
        elif character == "\r":
            drawn.append(lines[-1].rstrip())
            column = 0
        else:
            lines[-1] = lines[-1][:column] + character + lines[-1][column + 1:]
            column += 1
    return [line.rstrip() for line in lines], drawn


class Run(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.folder)
        (self.folder / "tests").mkdir()
        # The runner's bytes only: its mode may be read-only, as in a read-only source tree.
        shutil.copyfile(RUN, self.folder / "tests/run")
        (self.folder / "tests/run").chmod(0o755)
        (self.folder / "tools").mkdir()
        for name in ("choices.py", "choices.json", "paths.py"):
            shutil.copyfile(SOURCES / "tools" / name, self.folder / "tools" / name)
        (self.folder / "tools/release").write_text(RELEASE)
        self.legs = self.folder / "legs"
        self.legs.mkdir()
        bin_ = self.folder / "bin"
        bin_.mkdir()
        for name, script in (("cmake", STAND_IN), ("wineserver", WINESERVER)):
            (bin_ / name).write_text(script)
            (bin_ / name).chmod(0o755)
        self.environment = dict(os.environ, PATH=f"{bin_}{os.pathsep}{os.environ['PATH']}", LEGS=str(self.legs))
        # One leg that passes with tests of several cases in it and a disabled one, Windows with
        # Wine's tally, one that fails in its build step, and one whose tests fail.
        linux = [("Suite.Case", "Passed"), ("Suite.Skipped", "Skipped"), ("e2e.StandardOutput", "Passed"),
                 ("Suite.Disabled", "Not Run (Disabled)"), ("products.packages", "Passed")]
        self.leg("linux", 0, workflow("linux", 4, ctest(self.build("linux"), linux)),
                 {"e2e.StandardOutput": E2E, "Suite.Case": GTEST_SUITE, "products.packages": ""}, results=linux)
        windows = [("unit.suite", "Passed"), ("e2e.Options", "Passed")]
        self.leg("windows", 0, workflow("windows", 4, ctest(self.build("windows"), windows)),
                 {"unit.suite": GTEST_SUITE, "e2e.Options": E2E}, wine="2 1\n0 0\n3 1\n", results=windows)
        self.leg("deb", 2, workflow("deb", 2) + "ninja: build stopped: subcommand failed.\n")
        arm64 = [("e2e.Options", "Failed"), ("products.package", "Timeout"), ("products.packages", "Not Run"),
                 ("e2e.Input", "Passed")]
        self.leg("linux-arm64", 8, workflow("linux-arm64", 3, ctest(self.build("linux-arm64"), arm64)),
                 {"e2e.Options": E2E, "e2e.Input": ""}, results=arm64)
        # A leg whose tests did not run this time, though an earlier run left their results.
        self.leg("asan", 1, workflow("asan", 1) + "CMake Error: no such compiler\n")
        self.earlier("asan", [("e2e.Input", "Passed")], {"e2e.Input": E2E})

    def build(self, leg):
        return self.folder / "build" / leg

    def leg(self, name, status, output, outputs=None, wine=None, results=None, packages=None):
        """A stand-in leg: its output and status, and what its ctest writes (RESULTS, as
        outputJUnitFile, or that file's text; OUTPUTS, as LastTest.log; Wine's tally) and its package step publishes
        (PACKAGES: {name: bytes}, with their SHA256SUMS) into its build folder as it runs."""
        (self.legs / f"{name}.out").write_text(output)
        (self.legs / f"{name}.status").write_text(str(status))
        tree = self.legs / f"{name}.tree"
        shutil.rmtree(tree, ignore_errors=True)
        tree.mkdir()
        if outputs is not None:
            (tree / "Testing/Temporary").mkdir(parents=True, exist_ok=True)
            (tree / "Testing/Temporary/LastTest.log").write_text(last_test_log(outputs))
        if results is not None:
            (tree / "Testing/Temporary").mkdir(parents=True, exist_ok=True)
            (tree / "Testing/Temporary/results.xml").write_text(results if isinstance(results, str) else junit(results))
        if wine:
            (tree / "wine-starts.txt").write_text(wine)
        if packages:
            (tree / "packages").mkdir()
            for package, data in packages.items():
                (tree / "packages" / package).write_bytes(data)
            (tree / "packages/SHA256SUMS").write_text("".join(
                f"{hashlib.sha256(data).hexdigest()}  {package}\n" for package, data in sorted(packages.items())))

    def earlier(self, name, results, outputs):
        """What an earlier run of the leg left in its build folder: results, outputs, packages."""
        folder = self.build(name) / "Testing/Temporary"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "results.xml").write_text(junit(results))
        (folder / "LastTest.log").write_text(last_test_log(outputs))
        (self.build(name) / "packages").mkdir(exist_ok=True)
        (self.build(name) / "packages/korvalen-0.9.0.tar.gz").write_bytes(b"an earlier run's\n")

    def run_legs(self, *arguments):
        ran = subprocess.run([self.folder / "tests/run", *arguments], cwd=self.folder, env=self.environment,
                             capture_output=True, text=True, timeout=TIMEOUT)
        called = self.legs / "called"
        return ran, called.read_text().split() if called.exists() else []

    def run_on_terminal(self, arguments, ready=None, keys=b""):
        """Runs tests/run on a pseudo-terminal of 80 columns, its controlling terminal, and types
        KEYS once the file READY exists: (what the terminal got, the status)."""
        pid, terminal = pty.fork()
        if pid == 0:
            try:
                os.chdir(self.folder)
                os.execve(self.folder / "tests/run", ["tests/run", *arguments], self.environment)
            finally:
                os._exit(127)
        fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        data, deadline = b"", time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if keys and ready.exists():
                os.write(terminal, keys)
                keys = b""
            readable, _, _ = select.select([terminal], [], [], 0.1)
            if readable:
                try:
                    chunk = os.read(terminal, 65536)
                except OSError:  # the terminal's other side closed: tests/run ended
                    break
                if not chunk:
                    break
                data += chunk
        else:
            os.kill(pid, signal.SIGKILL)
        os.close(terminal)
        _, status = os.waitpid(pid, 0)
        return data.decode(errors="replace"), os.waitstatus_to_exitcode(status)

    def test_each_leg_runs_into_its_log_and_a_failed_one_does_not_stop_the_rest(self):
        ran, called = self.run_legs("linux", "deb", "linux-arm64", "asan", "windows")
        self.assertEqual(called, ["linux", "deb", "linux-arm64", "asan", "windows"])
        for leg in called:
            self.assertEqual((self.folder / f"build/logs/{leg}.log").read_text(),
                             (self.legs / f"{leg}.out").read_text(), f"the log of {leg}")
        # Tests run: ctest's, a test that counts its cases as those (GoogleTest's 8 of 9 run, the
        # end-to-end harness's 12); skipped: ctest's, a disabled test and those cases' (1, 3).
        ends = {
            "linux": "leg linux: passed, N s, 21 tests run, 6 skipped",
            "deb": "leg deb: failed in its build step, N s; log build/logs/deb.log",
            "linux-arm64": "leg linux-arm64: failed in its tests, N s, 14 tests run, 3 skipped;"
                           " log build/logs/linux-arm64.log",
            "asan": "leg asan: failed in its configure step, N s; log build/logs/asan.log",
            "windows": "leg windows: passed, N s, 20 tests run, 4 skipped, Wine start failures 5, restarts 2",
        }
        expected = []
        for leg in called:
            expected += [f"leg {leg}: started, log build/logs/{leg}.log", ends[leg]]
            if leg == "linux-arm64":
                expected += ["  failed: e2e.Options (Failed)", "  failed: products.package (Timeout)",
                             "  failed: products.packages (Not Run)"]
        expected += ["", *(ends[leg] for leg in called), "2 passed, 3 failed"]
        self.assertEqual(re.sub(r"\b\d+ s\b", "N s", ran.stdout).splitlines(), expected)
        self.assertEqual(ran.returncode, 1)

    def test_the_legs_that_are_not_run_count_as_failed(self):
        cases = [
            # arguments, seconds after which no leg starts, the legs run, the closing lines, the status
            (["linux", "windows"], None, ["linux", "windows"], ["2 passed, 0 failed"], 0),
            (["linux", "windows", "linux"], None, ["linux", "windows"],
             ["leg linux: passed, N s, 21 tests run, 6 skipped", "leg windows: passed, N s, 20 tests run,"
              " 4 skipped, Wine start failures 5, restarts 2", "2 passed, 0 failed"], 0),
            (["--fail-fast", "deb", "windows"], None, ["deb"],
             ["leg windows: not run, --fail-fast after a failed leg", "0 passed, 2 failed (1 not run)"], 1),
            (["--fail-fast", "linux", "deb", "windows"], None, ["linux", "deb"],
             ["leg windows: not run, --fail-fast after a failed leg", "1 passed, 2 failed (1 not run)"], 1),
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
                lines = re.sub(r"\b\d+ s\b", "N s", ran.stdout).splitlines()
                self.assertEqual(lines[-len(closing):], closing)
                self.assertEqual(ran.returncode, status, ran.stdout + ran.stderr)

    def test_a_legs_verdict_is_its_ctests(self):
        passed = [("e2e.Options", "Passed"), ("products.git_archive", "Passed")]
        outputs = {"e2e.Options": E2E, "products.git_archive": NESTED}
        cases = [
            # what ctest wrote (None: no results; a text: that file), the workflow's status and the
            # steps it began, the log's test step (the leg's own ctest lines and what ctest printed
            # of the tests' outputs), the end line, the failing tests listed
            (passed, 0, 4, ctest(self.build("linux"), passed) + NESTED,
             "passed, N s, 13 tests run, 3 skipped", []),
            # Interrupted: the workflow went on to its package step and ended with status 0.
            (None, 0, 4, ctest(self.build("linux"), passed[:1], summary=False),
             "failed: its ctest ended without a summary, N s", []),
            (None, 130, 4, ctest(self.build("linux"), passed[:1], summary=False),
             "failed: its ctest ended without a summary, N s", []),
            (junit(passed)[:200], 0, 4, "", "failed: its ctest ended without a summary, N s", []),
            (None, 0, 2, "", "failed: it ran no ctest, N s", []),
            ([("e2e.Options", "Passed"), ("products.git_archive", "Failed")], 0, 4,
             ctest(self.build("linux"), [("e2e.Options", "Passed"), ("products.git_archive", "Failed")]) + NESTED,
             "failed in its tests, N s, 13 tests run, 3 skipped", ["products.git_archive (Failed)"]),
            ([("e2e.Options", "Timeout"), ("products.git_archive", "Passed")], 0, 4, "",
             "failed in its tests, N s, 13 tests run, 3 skipped", ["e2e.Options (Failed)"]),
            ([("e2e.Options", "Not Run"), ("products.git_archive", "Passed")], 0, 4, "",
             "failed in its tests, N s, 1 tests run, 0 skipped", ["e2e.Options (Not Run)"]),
            ([("e2e.Options", "Skipped"), ("products.git_archive", "Passed")], 0, 4, "",
             "passed, N s, 1 tests run, 1 skipped", []),
            ([("e2e.Options", "Not Run (Disabled)"), ("products.git_archive", "Passed")], 0, 4, "",
             "passed, N s, 1 tests run, 1 skipped", []),
            ([], 0, 4, "", "failed: its ctest ran no test, N s", []),
            # ctest's results and outputs, and a workflow that failed in its test step all the
            # same, or in its package step after it.
            (passed, 8, 3, "", "failed in its tests, N s, 13 tests run, 3 skipped", []),
            (passed, 1, 4, ctest(self.build("linux"), passed), "failed in its package step, N s, 13 tests run,"
             " 3 skipped", []),
        ]
        for number, (results, status, steps, tested, end, failing) in enumerate(cases):
            with self.subTest(case=number, end=end):
                self.leg("linux", status, workflow("linux", steps, tested), None if results is None else outputs,
                         results=results)
                # What an earlier run left is never read as this one's.
                self.earlier("linux", passed, outputs)
                ran, _ = self.run_legs("linux")
                lines = re.sub(r"\b\d+ s\b", "N s", ran.stdout).splitlines()
                log = "" if end.startswith("passed") else "; log build/logs/linux.log"
                self.assertEqual(lines[1:lines.index("")], [f"leg linux: {end}{log}"]
                                 + [f"  failed: {test}" for test in failing])
                self.assertEqual(ran.returncode, 0 if end.startswith("passed") else 1)

    def test_a_failed_leg_leaves_no_packages(self):
        package = {"korvalen-1.1.0-linux-x86_64.tar.gz": b"this run's\n"}
        results = [("products.packages", "Passed")]
        cases = [
            # the workflow's status, what ctest wrote, the packages left
            (0, results, ["SHA256SUMS", "korvalen-1.1.0-linux-x86_64.tar.gz"]),
            # Made by the package tests, then those tests failed, or ctest was interrupted.
            (8, [("products.packages", "Failed")], None),
            (0, None, None),
            (0, [("products.packages", "Passed"), ("products.other", "Timeout")], None),
        ]
        for status, tested, left in cases:
            with self.subTest(status=status, results=tested):
                self.leg("linux", status, workflow("linux", 4), {"products.packages": ""}, results=tested,
                         packages=package)
                self.earlier("linux", results, {"products.packages": ""})
                ran, _ = self.run_legs("linux")
                self.assertEqual(ran.returncode, 0 if left else 1, ran.stdout)
                packages = self.build("linux") / "packages"
                self.assertEqual(sorted(path.name for path in packages.iterdir()) if packages.exists() else None,
                                 left)

    def test_only_a_full_run_that_passed_makes_the_release(self):
        legs = runpy.run_path(RUN)["LEGS"]

        def every_leg_passes():
            for leg in legs:
                self.leg(leg, 0, workflow(leg, 4, ctest(self.build(leg), [("e2e.Input", "Passed")])),
                         {"e2e.Input": E2E}, results=[("e2e.Input", "Passed")])

        cases = [
            # what differs from a run of every leg that passed, the arguments, the verbs given to
            # tools/release, the release's line, the status
            ("nothing", lambda: None, [], ["remove", "make"], "release: make done", 0),
            ("a leg named", lambda: None, ["linux"], ["remove"], None, 0),
            ("every leg named", lambda: None, legs, ["remove"], None, 0),
            ("a leg failed", lambda: self.leg("fuzz", 1, workflow("fuzz", 3)), [], ["remove"], None, 1),
            ("the release refused", lambda: (self.legs / "release.make").write_text(
                "1\nrelease: none made: build/deb/packages/x.deb is not what its SHA256SUMS says\n"), [],
             ["remove", "make"], "release: none made: build/deb/packages/x.deb is not what its SHA256SUMS says", 1),
        ]
        for what, change, arguments, verbs, made_line, status in cases:
            with self.subTest(what):
                (self.legs / "release").unlink(missing_ok=True)
                (self.legs / "release.make").unlink(missing_ok=True)
                every_leg_passes()
                change()
                ran, _ = self.run_legs(*arguments)
                given = self.legs / "release"
                self.assertEqual(given.read_text().split() if given.exists() else [], verbs, "tools/release's verbs")
                lines = ran.stdout.splitlines()
                self.assertEqual(ran.returncode, status, ran.stdout)
                if made_line is None:
                    self.assertFalse(any(line.startswith("release:") for line in lines), ran.stdout)
                else:
                    self.assertEqual(lines[-2], made_line)
        # A release folder that cannot be removed: no leg runs over it.
        (self.legs / "release").unlink()
        (self.legs / "release.remove").write_text("1\nrelease: build/release cannot be removed\n")
        (self.legs / "called").unlink(missing_ok=True)
        ran, called = self.run_legs("linux")
        self.assertEqual((ran.returncode, called, ran.stderr), (1, [], "release: build/release cannot be removed\n"))

    def test_ctrl_c_ends_the_leg_and_everything_it_started(self):
        # The Windows leg, in its tests, starts a process in its own process group and one that
        # leaves for a session of its own and ignores SIGTERM; Wine's prefix is there. The
        # terminal's SIGINT goes to the runner alone, which ends the leg in order.
        self.leg("windows", 0, workflow("windows", 2) + 'Executing workflow step 3 of 4: test preset "windows"\n'
                 "Test project x\n@sleep 300\n")
        (self.legs / "windows.tree/tests/wine").mkdir(parents=True)
        (self.legs / "windows.sh").write_text(
            'trap \'echo SIGINT >> "$LEGS/sigint"\' INT\nsleep 300 & echo $! > "$LEGS/child.pid"\n'
            '( trap "" TERM; setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $! > "$LEGS/detached.pid" )\n'
            'echo $$ > "$LEGS/cmake.pid"\ntouch "$LEGS/ready"\n')
        shown, status = self.run_on_terminal(["linux", "windows", "deb"], self.legs / "ready", b"\x03")
        lines, _ = screen(shown)
        self.assertEqual(status, 130, shown)
        self.assertNotIn("Traceback", shown)
        text = re.sub(r"\b\d+ s\b", "N s", "\n".join(lines))
        self.assertIn("\nleg windows: interrupted, N s; log build/logs/windows.log\n\n"
                      "leg linux: passed, N s, 21 tests run, 6 skipped\n"
                      "leg windows: interrupted, N s; log build/logs/windows.log\n"
                      "leg deb: not run, interrupted\n1 passed, 2 failed (1 interrupted, 1 not run)\n", text + "\n")
        self.assertNotIn("deb", (self.legs / "called").read_text())
        self.assertFalse((self.legs / "sigint").exists(), "the terminal's SIGINT reached the leg")
        self.assertEqual((self.legs / "wineserver").read_text(), f"{self.build('windows').resolve()}/tests/wine -k\n")
        for name in ("cmake", "child", "detached"):
            pid = int((self.legs / f"{name}.pid").read_text())
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and running(pid):
                time.sleep(0.1)
            self.assertFalse(running(pid), f"the leg's {name} process {pid} is still running")

    def test_a_signal_to_stop_ends_the_run_as_ctrl_c_does(self):
        # Off a terminal, as CI stops a run: the leg and what it started end, the summary follows,
        # and what the leg published before the signal is removed.
        self.leg("linux", 0, workflow("linux", 2) + "@sleep 300\n",
                 packages={"korvalen-1.1.0-linux-x86_64.tar.gz": b"this run's\n"})
        (self.legs / "linux.sh").write_text('sleep 300 & echo $! > "$LEGS/child.pid"\ntouch "$LEGS/ready"\n')
        for number, status in ((signal.SIGTERM, 143), (signal.SIGHUP, 129)):
            with self.subTest(signal=number.name):
                (self.legs / "ready").unlink(missing_ok=True)
                runner = subprocess.Popen([self.folder / "tests/run", "linux", "deb"], cwd=self.folder,
                                          env=self.environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                          text=True)
                deadline = time.monotonic() + TIMEOUT
                while not (self.legs / "ready").exists() and time.monotonic() < deadline:
                    time.sleep(0.05)
                packages = self.build("linux") / "packages"
                self.assertTrue((packages / "SHA256SUMS").exists(), "the leg published nothing before the signal")
                runner.send_signal(number)
                out, err = runner.communicate(timeout=TIMEOUT)
                self.assertEqual((runner.returncode, err), (status, ""), out)
                interrupted = "leg linux: interrupted, N s; log build/logs/linux.log"
                self.assertEqual(re.sub(r"\b\d+ s\b", "N s", out).split("\n"),
                                 ["leg linux: started, log build/logs/linux.log", interrupted, "", interrupted,
                                  "leg deb: not run, interrupted", "0 passed, 2 failed (1 interrupted, 1 not run)", ""])
                self.assertFalse(running(int((self.legs / "child.pid").read_text())), "the leg's process runs on")
                self.assertFalse(packages.exists(), "the interrupted leg's packages are left")

    def test_on_a_terminal_a_line_shows_the_running_leg(self):
        tests = [("unit.suite", "Passed"), ("e2e.Options", "Passed")]
        self.leg("windows", 0, workflow("windows", 2) + 'Executing workflow step 3 of 4: test preset "windows"\n'
                 f"Test project {self.build('windows')}\n    Start 1: unit.suite\n    Start 2: e2e.Options\n"
                 "@sleep 0.6\n"
                 "1/2 Test #1: unit.suite ..............   Passed    0.10 sec\n@sleep 0.6\n"
                 # A test's output that ctest printed: another ctest's lines, with their own count.
                 # Some are refused for their number alone, some for their total alone: one that
                 # starts a test the leg's ctest started, or one it has none of, a test done out of
                 # 57, a step out of 6.
                 "      Start 1: e2e.Input\n      Start 9: products.nested\n"
                 "1/57 Test #1: e2e.Input ..............   Passed    0.10 sec\n"
                 "2/57 Test #2: e2e.Nested .............   Passed    0.10 sec\n"
                 'Executing workflow step 2 of 2: package preset "windows"\n'
                 'Executing workflow step 4 of 6: package preset "windows"\n@sleep 0.6\n'
                 "2/2 Test #2: e2e.Options ..............   Passed    0.10 sec\n@sleep 0.6\n"
                 '\nExecuting workflow step 4 of 4: package preset "windows"\n\n',
                 {"unit.suite": GTEST_SUITE, "e2e.Options": E2E}, wine="0 0\n", results=tests)
        # A test is named once it has run longer than a moment, not SLOW's seconds.
        run = self.folder / "tests/run"
        slow, changed = re.subn(r"(?m)^SLOW = .*$", "SLOW = 0.1", run.read_text())
        self.assertEqual(changed, 1, "no SLOW in tests/run")
        run.write_text(slow)
        shown, status = self.run_on_terminal(["windows"])
        lines, drawn = screen(shown)
        drawn = [re.sub(r"\b\d+ s$", "N s", line) for line in drawn]
        # Off a terminal, the same lines and nothing else (the pauses make no difference to them).
        out = self.legs / "windows.out"
        out.write_text("".join(line for line in out.read_text().splitlines(True) if not line.startswith("@")))
        piped, _ = self.run_legs("windows")
        self.assertEqual((status, [re.sub(r"\b\d+ s\b", "N s", line) for line in lines[:-1]]),
                         (0, re.sub(r"\b\d+ s\b", "N s", piped.stdout).splitlines()), shown)
        drawn = [re.sub(r"\b\d+ s\b", "N s", line) for line in drawn]
        self.assertFalse([line for line in drawn if "/57" in line], "another ctest's tests counted")
        self.assertFalse([line for line in drawn if "e2e.Input" in line or "nested" in line],
                         "another ctest's running test named")
        package = next((drawn.index(line) for line in drawn if "package step" in line), len(drawn))
        self.assertIn("leg windows: test step, 2/2 tests, N s", drawn[:package],
                      "another workflow's step shown before the leg's tests ended")
        for line in ("leg windows: test step, N s", "leg windows: test step, unit.suite N s and 1 more running, N s",
                     "leg windows: test step, 1/2 tests, e2e.Options N s, N s"):
            self.assertIn(line, drawn)

    def test_the_legs_tests_run_side_by_side_on_the_cores_the_run_may_use(self):
        # As many as the run may use (its affinity, as taskset sets it), up to the leg's own most;
        # the legs that run one test at a time take no level from the caller's environment.
        self.leg("fuzz", 0, workflow("fuzz", 3))
        cores = sorted(os.sched_getaffinity(0))
        for allowed in ({cores[0]}, set(cores[:3])):
            with self.subTest(cores=len(allowed)):
                ran = subprocess.run([self.folder / "tests/run", "linux", "fuzz", "windows"], cwd=self.folder,
                                     env=dict(self.environment, CTEST_PARALLEL_LEVEL="5"), capture_output=True,
                                     text=True, timeout=TIMEOUT, preexec_fn=lambda: os.sched_setaffinity(0, allowed))
                self.assertEqual(ran.stderr, "")
                levels = {leg: (self.legs / f"{leg}.parallel").read_text().strip()
                          for leg in ("linux", "fuzz", "windows")}
                self.assertEqual(levels, {"linux": str(min(8, len(allowed))), "fuzz": str(min(2, len(allowed))),
                                          "windows": "none"}, "the legs' CTEST_PARALLEL_LEVEL")

    def test_help_fits_a_screen_and_names_each_leg(self):
        runner = runpy.run_path(RUN)
        ran = subprocess.run([self.folder / "tests/run", "--help"], env=dict(self.environment, COLUMNS="60"),
                             capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        lines = ran.stdout.splitlines()
        self.assertLessEqual(len(lines), 25, ran.stdout)
        self.assertLessEqual(max(len(line) for line in lines), 80, ran.stdout)
        text = " ".join(ran.stdout.split())
        for said in ("tests/run linux", "build/logs/LEG.log", "Status: 0", "130", "HACKING.md", "--fail-fast"):
            self.assertIn(said, text)
        for leg in runner["LEGS"]:
            self.assertRegex(ran.stdout, rf"(?<![\w-]){re.escape(leg)}(?![\w-])", f"{leg} split in --help")
            self.assertIn(runner["CHOICES"].proves[leg], ran.stdout, f"what {leg} proves")

    def test_a_leg_whose_tests_outputs_cannot_be_read_fails(self):
        # Its tests ran and passed, but where their outputs should be there is nothing to count
        # their cases in: not read as "none there".
        tests = [("e2e.Input", "Passed")]
        self.leg("linux", 0, workflow("linux", 4, ctest(self.build("linux"), tests)), results=tests)
        ran, _ = self.run_legs("linux")
        lines = re.sub(r"\b\d+ s\b", "N s", ran.stdout).splitlines()
        self.assertEqual(lines[1], "leg linux: failed: its tests' outputs cannot be read, to count their cases,"
                                   " N s, 1 tests run, 0 skipped; log build/logs/linux.log")
        self.assertEqual((lines[-1], ran.returncode), ("0 passed, 1 failed", 1))

    def test_an_unknown_leg_runs_nothing_and_names_the_legs(self):
        ran, called = self.run_legs("linux", "nosuch")
        self.assertEqual((ran.returncode, called, ran.stdout), (2, [], ""))
        self.assertIn("no leg nosuch; the legs are: linux deb linux-arm64", ran.stderr)


def running(pid):
    """Whether the process is there and has not ended (a process that ended but whose parent has
    not yet collected it is a zombie)."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except FileNotFoundError:
        return False
    return stat[stat.rindex(")") + 2] not in "ZX"


def main():
    global RUN, SOURCES
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", required=True)
    options, tests = parser.parse_known_args()  # the tests to run, by name (Run.test_...); else all
    RUN = options.run
    SOURCES = pathlib.Path(RUN).resolve().parent.parent
    unittest.main(argv=[sys.argv[0], "-v", *tests])


if __name__ == "__main__":
    main()
