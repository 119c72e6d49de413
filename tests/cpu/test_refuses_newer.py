#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Proves that an emulator command refuses an instruction newer than the processor it emulates.

Usage: test_refuses_newer.py --cpu CPU --march MARCH -- COMMAND...

COMMAND runs the probe (newer_instruction.cpp) built with -march=MARCH, a version newer than CPU,
under the command that the CPU's unit and end-to-end runs use. The probe writes "started", runs an
instruction of MARCH, and writes "ran". The check passes only when the probe started and then died
of SIGILL: a command that emulates a newer processor (qemu-user without -cpu) runs the instruction,
and one that cannot start the probe never writes "started", so both fail.
"""

import argparse
import resource
import signal
import subprocess
import sys

TIMEOUT = 60


def no_core_files():
    """Neither qemu-user nor the program it emulates leaves a core file of the refusal."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpu", required=True)
    parser.add_argument("--march", required=True)
    parser.add_argument("command", nargs="+")
    options = parser.parse_args()
    run = subprocess.run(options.command, stdin=subprocess.DEVNULL, capture_output=True,
                         timeout=TIMEOUT, preexec_fn=no_core_files, check=False)
    print("command:", *options.command)
    died_of = f"signal {-run.returncode}" if run.returncode < 0 else f"status {run.returncode}"
    print(f"ended with {died_of}; stdout {run.stdout!r}; stderr {run.stderr!r}")
    if run.stdout == b"started\nran\n":
        sys.exit(f"FAIL: an instruction of {options.march} ran: the command does not emulate the"
                 f" {options.cpu}, which lacks it (is -cpu {options.cpu} missing from it?)")
    if run.stdout != b"started\n":
        sys.exit("FAIL: the probe never reached its instruction, so nothing was proved")
    if run.returncode != -signal.SIGILL:
        sys.exit(f"FAIL: the probe ended with {died_of} at its instruction, not SIGILL")
    print(f"the {options.cpu} refused an instruction of {options.march} (SIGILL)")


if __name__ == "__main__":
    main()
