#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""under_tracer.py on stand-ins for strace and for the end-to-end harness: it passes only a harness
that ended well, counted its cases and skipped traced ones with the reason; it skips (status 77)
only where strace is missing, or where strace said that ptrace was refused and nothing else, so
that the harness never started; every other end fails.

Usage: test_under_tracer.py --under-tracer under_tracer.py
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # importing the helper writes nothing into the sources
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "products"))
from command_line import parser_requiring  # noqa: E402

OPTIONS = argparse.Namespace()
TIMEOUT = 60
REFUSED = "strace: test_ptrace_get_syscall_info: PTRACE_TRACEME: Operation not permitted"
# Stand-ins for strace, which under_tracer.py starts as `strace -f -o /dev/null PYTHON HARNESS`.
TRACES = 'shift 3\nexec "$@"'
STRACES = {
    "traces": TRACES,
    "refuses": f"echo '{REFUSED}' >&2\nexit 1",
    "refuses, the harness started": f'echo \'{REFUSED}\' >&2\nshift 3\n"$@"\nexit 1',
    "fails otherwise": "echo \"strace: Can't stat 'x': No such file or directory\" >&2\nexit 1",
    "refuses and crashes": f"echo '{REFUSED}' >&2\nkill -SEGV $$",
}
# Stand-ins for the harness: what each prints, and its status.
COUNTED = "print('e2e cases: 3 run, 1 skipped', file=sys.stderr)\n"
SKIPPED = "print(\"  test_traced ... skipped 'strace cannot trace here, under another tracer'\")\n"
# The strace, the harness and what under_tracer.py must end with and say.
CASES = [
    ("passes", "traces", SKIPPED + COUNTED, 0, "1 skipped with 'strace cannot trace here'"),
    ("the harness failed", "traces", SKIPPED + COUNTED + "sys.exit(1)\n", 1, "ended with 1"),
    ("no counts", "traces", SKIPPED, 1, "cases: None"),
    ("no traced skip", "traces", COUNTED, 1, "no case was skipped with 'strace cannot trace here'"),
    ("strace refused", "refuses", "sys.exit(3)\n", 77, f"the harness never started: {REFUSED}"),
    ("strace refused after the harness had started", "refuses, the harness started",
     SKIPPED + COUNTED + "sys.exit(1)\n", 1, "ended with 1"),
    ("strace failed otherwise", "fails otherwise", "", 1, "ended with 1"),
    ("strace crashed after refusing", "refuses and crashes", "", 1, "ended with -11"),
    ("no strace", None, "", 77, "strace is not installed"),
]


class UnderTracer(unittest.TestCase):
    def test_only_a_harness_that_passed_or_never_started_is_let_through(self):
        for name, strace, harness, status, said in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                folder = pathlib.Path(folder)
                if strace:
                    (folder / "strace").write_text(f"#!/bin/sh\n{STRACES[strace]}\n")
                    (folder / "strace").chmod(0o755)
                (folder / "harness.py").write_text(f"import sys\n{harness}")
                ran = subprocess.run([sys.executable, OPTIONS.under_tracer, "--harness", folder / "harness.py"],
                                     env={"PATH": str(folder)}, stdin=subprocess.DEVNULL, capture_output=True,
                                     text=True, timeout=TIMEOUT)
                output = ran.stdout + ran.stderr
                self.assertEqual(ran.returncode, status, output)
                self.assertIn(said, output)


def main():
    global OPTIONS
    OPTIONS = parser_requiring("--under-tracer").parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
