# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""A step of a nested build that a product test runs (configure, build, ctest, cpack, a packaging
tool), in a session of its own: a timeout kills the whole session, ninja, the compilers and ctest's
tests with the step's own command, not the command alone, and waits until they are gone, so that
nothing is left writing into a folder that the test removes next. A warning line of the build's
tools fails it (build_warnings.py). run_step() runs one step; start_step() and end_step() run steps
side by side."""

import os
import pathlib
import signal
import subprocess
import sys
import threading
import time

from build_warnings import exit_on_warnings

GONE_WITHIN = 30  # seconds that a killed session's processes get to end


def in_session(session: int):
    """The live processes of SESSION (zombies are dead already), from /proc/PID/stat."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue  # ended meanwhile
        state, _, _, sid = stat[stat.rindex(")") + 2:].split()[:4]
        if int(sid) == session and state not in ("Z", "X"):
            found.append(int(entry.name))
    return found


def stop(process: subprocess.Popen):
    """Kills every process of the session that PROCESS leads and waits until none is left. The
    step's own process group is not enough: ninja starts each of its jobs in a group of its own."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass  # the group had ended already
    process.wait()
    deadline = time.monotonic() + GONE_WITHIN
    while left := in_session(process.pid):
        if time.monotonic() > deadline:
            sys.exit(f"FAIL: processes {left} of the step's session are still there {GONE_WITHIN} s after SIGKILL")
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.1)


def start_step(command, **options) -> subprocess.Popen:
    """Starts COMMAND in a session of its own, with no input and its output as text through pipes
    unless OPTIONS (those of subprocess.Popen) say otherwise: a step that runs beside others, or
    whose output goes to a file, which end_step() then waits for."""
    options = {"stdin": subprocess.DEVNULL, "stdout": subprocess.PIPE, "stderr": subprocess.PIPE, **options}
    return subprocess.Popen([str(part) for part in command], start_new_session=True, text=True,
                            errors="replace", **options)


def end_step(what: str, process: subprocess.Popen, timeout: float, check: bool = True):
    """Waits for PROCESS, the step WHAT from start_step(), which must end within TIMEOUT seconds
    and, when CHECK, with status 0, and print no warning line of the build's tools; fails with a
    line that says which step did not, with its output or those lines. Returns
    subprocess.CompletedProcess, its output as text ("" where it went elsewhere)."""
    command = " ".join(process.args)
    # The output is read beside the wait, not to its end first: a process that the step leaves
    # behind may hold it open.
    output = {"stdout": "", "stderr": ""}
    readers = [threading.Thread(target=lambda name, stream: output.update({name: stream.read()}),
                                args=(name, stream), daemon=True)
               for name, stream in (("stdout", process.stdout), ("stderr", process.stderr)) if stream]
    for reader in readers:
        reader.start()
    deadline = time.monotonic() + timeout
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        stop(process)
        sys.exit(f"FAIL: the {what} step took longer than {timeout} s: {command}")
    except BaseException:
        stop(process)
        raise
    stop(process)  # what the step left running in its session (a daemon, a stray test) goes too
    for reader in readers:  # within the step's time, with a second for the last of its output
        reader.join(max(deadline - time.monotonic(), 1))
        if reader.is_alive():
            sys.exit(f"FAIL: the {what} step's output is still held open after {timeout} s, by a process"
                     f" outside its session: {command}")
    stdout, stderr = output["stdout"], output["stderr"]
    if check and process.returncode != 0:
        sys.exit(f"FAIL: the {what} step ended with status {process.returncode}: {command}\n"
                 f"{stdout}{stderr}")
    exit_on_warnings(f"the {what} step ({command})", stdout + stderr)
    return subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)


def run_step(what: str, command, timeout: float, check: bool = True, **options):
    """Runs COMMAND, the step WHAT, and waits for it as end_step() does; OPTIONS are start_step()'s."""
    return end_step(what, start_step(command, **options), timeout, check)
