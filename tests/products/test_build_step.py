#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""The shared helper of the nested build steps (build_step.py), on a stand-in step that starts a
child in a process group of its own, as ninja starts its jobs, which holds the step's output: a step
that outlives its limit fails within seconds of it, and one that ends passes; in both, neither the
step nor its child is left running. A child in a session of its own, which the helper cannot know
of, must not hold it past the step's limit: the step fails, saying so.

Usage: test_build_step.py
"""

import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HELPER = pathlib.Path(__file__).resolve().parent
SOON = 5  # seconds after the limit within which a step that outlives it must have failed
# The step: its child, holding the step's output, in a group or a session of its own; then its own
# and the child's pids; then it sleeps.
STEP = """import os, pathlib, subprocess, sys, time
apart = {"process_group": 0} if sys.argv[3] == "group" else {"start_new_session": True}
child = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(600)"], **apart)
pathlib.Path(sys.argv[1]).write_text(f"{os.getpid()} {child.pid}")
time.sleep(float(sys.argv[2]))
"""
# The test's side: the step run through run_step(), as a test script runs one.
RUN = """import sys
sys.path.insert(0, sys.argv[1])
from build_step import run_step
run_step("stand-in", [sys.executable, *sys.argv[2:6]], float(sys.argv[6]))
print("the step ended")
"""
# What the step sleeps, where its child is, the step's limit, the status and line of the script
# that runs it, and whether the child is left running (out of the helper's reach).
CASES = [
    ("outlives its limit", 600, "group", 3, 1, "FAIL: the stand-in step took longer than 3.0 s", False),
    ("ends, its child still running", 0, "group", 30, 0, "the step ended", False),
    ("ends, its child in a session of its own", 0, "session", 3, 1,
     "FAIL: the stand-in step's output is still held open after 3.0 s", True),
]


def running(pid: int) -> bool:
    """Whether PID is a live process (a zombie has ended)."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except FileNotFoundError:
        return False
    return stat[stat.rindex(")") + 2] not in "ZX"


class BuildStep(unittest.TestCase):
    def test_nothing_of_the_step_is_left_running(self):
        for name, sleeps, apart, limit, status, said, escapes in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                step, pids = pathlib.Path(folder, "step.py"), pathlib.Path(folder, "pids")
                step.write_text(STEP)
                started = time.monotonic()
                runner = subprocess.Popen([sys.executable, "-B", "-c", RUN, HELPER, step, pids, str(sleeps),
                                           apart, str(limit)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=subprocess.STDOUT, text=True)
                try:
                    output, _ = runner.communicate(timeout=limit + SOON)
                except subprocess.TimeoutExpired:
                    output = None
                finally:
                    runner.kill()
                    runner.wait()
                    pids = [int(pid) for pid in pids.read_text().split()] if pids.exists() else []
                    left = [pid for pid in pids if running(pid)]
                    for pid in left:  # what a failed helper left, ended here
                        os.kill(pid, signal.SIGKILL)
                self.assertIsNotNone(output, f"the step's script had not ended {SOON} s after the step's"
                                     f" {limit} s limit ({time.monotonic() - started:.1f} s)")
                self.assertEqual(len(pids), 2, f"the step did not start its child: {output}")
                self.assertEqual(left, pids[1:] if escapes else [], f"of the step's processes {pids} (the step,"
                                 f" its child), {left} are left running")
                self.assertEqual((runner.returncode, said in output), (status, True), output)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
