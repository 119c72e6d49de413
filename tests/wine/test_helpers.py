#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""The Windows leg's Wine helpers, on stand-ins, without Wine.

Usage: test_helpers.py --cmake PATH

The tally of Wine's failed starts (failed_starts.py), fed the launcher's answers as Wine gives them
when it fails to start a process and when the program started, read as the end-to-end tests read
them: which ends are started again, what the tally counts, and the line that each test process
appends to the file of the starts, failures first, in the order the processes end. And wine.start
(server.cmake), with stand-ins for wine and wineserver: a prefix with the clean mark is kept, one
without it is made anew, and the mark is put back only once the prefix is made.
"""

import argparse
import contextlib
import io
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest
import unittest.mock

sys.dont_write_bytecode = True  # importing the helpers writes nothing into the sources
HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
sys.path.insert(0, str(HERE))
import failed_starts  # noqa: E402
from failed_starts import WINE_RESTARTS  # noqa: E402
import test_program  # noqa: E402  (the end-to-end tests' reading of the launcher's answers)

OPTIONS = argparse.Namespace()
TIMEOUT = 60

# The launcher's runs as Wine ends them, (answer, stderr, status): under load Wine's host process
# ends with 1 before any answer, with nothing on either output; or CreateProcessA fails with 1359;
# or the host's loader dies with its message (status 127). A program that started: its whole
# answer; or only "started", its host ending with 1 after it. And the launcher refusing a request.
HOST_ENDED = (b"", b"", 1)
CREATE_FAILED = (b"error CreateProcessA failed: 1359\n", b"", 2)
LOADER_DIED = (b"", b"Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion `i < nloaded'"
               b" failed!\n", 127)
STARTED = (b"started 312\nexit 1\noutput %d\n%s\nstderr 0\n\nwrite ok %d %d\n%s\nend\n" % (
    len(test_program.BAD_OPTION), test_program.BAD_OPTION, len(test_program.BAD_OPTION),
    len(test_program.BAD_OPTION), test_program.BAD_OPTION), b"", 0)
STARTED_THEN_HOST_ENDED = (b"started 312\n", b"", 1)
REFUSED = (b"error the child did not end in time\n", b"", 2)

# The runs of one test's start, one after the other: what they are, their ends, the fakes that the
# harness's own tests asked for (each start's, in order), how many starts it takes (or the start of
# the message it gives up with), and what the tally counts: Wine's failures, the starts made again.
STARTS = [
    ("a program that started", [STARTED], [], 1, 0, 0),
    ("the host ended before answering, then the program started", [HOST_ENDED, STARTED], [], 2, 1, 1),
    ("CreateProcessA failed with 1359, then the program started", [CREATE_FAILED, STARTED], [], 2, 1, 1),
    ("the host's loader died, then the program started", [LOADER_DIED, STARTED], [], 2, 1, 1),
    ("a faked end of the host, then the program started", [HOST_ENDED, STARTED], ["end-host"], 2, 0, 0),
    ("a faked 1359, a real end of the host, then the program started",
     [CREATE_FAILED, HOST_ENDED, STARTED], ["1359"], 3, 1, 1),
    ("Wine failing every start", [HOST_ENDED, CREATE_FAILED, HOST_ENDED, HOST_ENDED], [],
     f"Wine could not start the launcher or the program {WINE_RESTARTS + 1} times", WINE_RESTARTS + 1,
     WINE_RESTARTS),
    ("faked failures of every start", [HOST_ENDED] * (WINE_RESTARTS + 1), ["end-host"] * (WINE_RESTARTS + 1),
     f"Wine could not start the launcher or the program {WINE_RESTARTS + 1} times", 0, 0),
    ("a program that started, its host ending with 1 after it", [STARTED_THEN_HOST_ENDED], [], 1, 0, 0),
    ("the launcher refusing the request", [REFUSED], [], 1, 0, 0),
]


def run_start(ends, fakes):
    """One test's start through the end-to-end tests' launcher rule, its runs giving ENDS: the number
    of starts, or the Unable it gave up with; what it printed."""
    runs = iter(ends)
    with contextlib.redirect_stdout(io.StringIO()) as printed:
        try:
            *_, number = test_program.Launcher.starting(lambda fake: next(runs), fakes)
        except test_program.Unable as gave_up:
            number = gave_up
    return number, printed.getvalue()


class Tally(unittest.TestCase):
    def test_what_each_start_counts(self):
        for what, ends, fakes, starts, failures, restarts in STARTS:
            with self.subTest(what), unittest.mock.patch.object(failed_starts, "TALLY", failed_starts.Tally()):
                number, printed = run_start(ends, fakes)
                if isinstance(starts, str):
                    self.assertIsInstance(number, test_program.Unable, f"{ends} started after {number} runs")
                    self.assertTrue(str(number).startswith(starts), number)
                else:
                    self.assertEqual(number, starts, "the starts made")
                tally = failed_starts.TALLY
                self.assertEqual((tally.failures, tally.restarts), (failures, restarts),
                                 "Wine's failed starts and the starts made again, as counted")
                self.assertEqual(printed.count("starting it again"), min(len(ends), WINE_RESTARTS + 1) - 1
                                 if isinstance(starts, str) else starts - 1, "the starts made again, as printed")

    def test_the_recorded_answer_is_the_launcher_s(self):
        # The program's answer above is one that the end-to-end tests read as the program's.
        got = test_program.Launcher.parse(*STARTED)
        self.assertEqual((got.status, got.received), (1, test_program.BAD_OPTION))

    def test_each_test_process_appends_its_line(self):
        # Each test process (here one a start of the table) appends "FAILURES RESTARTS" as it ends.
        with tempfile.TemporaryDirectory() as folder:
            starts = pathlib.Path(folder) / "wine-starts.txt"
            for number in range(len(STARTS)):
                subprocess.run([sys.executable, __file__, "--start", str(number), "--wine-starts", str(starts)],
                               check=True, timeout=TIMEOUT, stdout=subprocess.DEVNULL)
            self.assertEqual(starts.read_text().splitlines(),
                             [f"{failures} {restarts}" for *_, failures, restarts in STARTS],
                             f"the lines of {starts.name}, Wine's failures first, one a process in order")


# wine and wineserver, each saying in the log what it was asked. The stand-in wine's `wineboot -i`
# makes the prefix as Wine makes one (drive_c), and fails when WINEBOOT_FAILS is set.
WINE = """#!/bin/sh
echo "wine $*" >> "$STAND_IN_LOG"
[ "$*" = "wineboot -i" ] || exit 9
[ -z "$WINEBOOT_FAILS" ] || exit 3
mkdir -p "$WINEPREFIX/drive_c"
"""
WINESERVER = """#!/bin/sh
echo "wineserver $*" >> "$STAND_IN_LOG"
"""
# The prefix that wine.start finds: whether it is there, with a file that a run left in it, and its
# clean mark; whether its making fails; and what the step must leave: its status, whether the
# left file is still there, and the mark.
PREFIXES = [
    ("a prefix with the mark, kept", True, True, False, 0, True, True),
    ("a prefix without the mark, made anew", True, False, False, 0, False, True),
    ("no prefix, made", False, False, False, 0, False, True),
    ("a prefix without the mark whose making fails, left unmarked", True, False, True, 1, False, False),
]


class Start(unittest.TestCase):
    def test_the_prefix_that_wine_start_leaves(self):
        for what, there, marked, fails, status, kept, mark_after in PREFIXES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                folder = pathlib.Path(folder)
                prefix, mark, left = folder / "wine", folder / "wine" / "korvalen-clean", folder / "wine" / "left"
                if there:
                    (prefix / "drive_c").mkdir(parents=True)
                    left.write_text("left by a run that changed the prefix\n")
                    if marked:
                        mark.touch()
                stand_ins = folder / "bin"
                stand_ins.mkdir()
                for name, text in (("wine", WINE), ("wineserver", WINESERVER)):
                    (stand_ins / name).write_text(text)
                    (stand_ins / name).chmod(0o755)
                environment = {name: value for name, value in os.environ.items() if name != "WINEBOOT_FAILS"}
                environment.update(WINEPREFIX=str(prefix), STAND_IN_LOG=str(folder / "log"))
                if fails:
                    environment["WINEBOOT_FAILS"] = "1"
                done = subprocess.run([OPTIONS.cmake, "-DACTION=start", f"-DWINE={stand_ins / 'wine'}",
                                       f"-DWINESERVER={stand_ins / 'wineserver'}", f"-DCLEAN_MARK={mark}",
                                       "-P", str(HERE / "server.cmake")],
                                      env=environment, capture_output=True, text=True, timeout=TIMEOUT)
                log = (folder / "log").read_text() if (folder / "log").exists() else ""
                said = f"status {done.returncode}, {done.stdout}{done.stderr}; the stand-ins were asked:\n{log}"
                self.assertEqual(done.returncode != 0, status != 0, said)
                self.assertIn("wine wineboot -i\n", log, "wine.start made or started no prefix")
                self.assertEqual(left.exists(), kept, f"the file left in the prefix should be "
                                 f"{'kept' if kept else 'gone'}: {said}")
                self.assertEqual(mark.exists(), mark_after, f"the clean mark should be "
                                 f"{'there' if mark_after else 'away'}: {said}")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake")
    # A test process of its own: one start of the table, its line appended to FILE as it ends.
    parser.add_argument("--start", type=int)
    parser.add_argument("--wine-starts")
    OPTIONS = parser.parse_args()
    if OPTIONS.start is not None:
        failed_starts.count_to(OPTIONS.wine_starts)
        run_start(*STARTS[OPTIONS.start][1:3])
        return
    if not OPTIONS.cmake:
        parser.error("--cmake is needed")
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
