#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""End-to-end tests: start the built program, compare its stdout bytes, stderr and exit status.

Usage: test_program.py GROUP --table FILE --system Linux|Windows [--pointer-bytes 4|8]
                        [--launcher LAUNCHER --wine-starts FILE] --program [EMULATOR...] PATH

The program is started through the words after --program (a path, or an emulator and a path), so
one table serves every build; --pointer-bytes is the size of its addresses (default 8). With
--launcher (a Windows build) each case goes through that Windows-side launcher, run by the same
emulator: it builds the program's standard output and command line the Windows way and sees each
write. Without it, POSIX runs the program directly and strace sees and fails its writes. Cases that
the system under test cannot express are skipped with their reason.

Under load Wine now and then fails to start a process. The launcher says "started" as soon as the
program exists; a run that ends without it, because the launcher's host process died or because
CreateProcessA failed with 1359, is Wine's failure, and the case is started again, at most
WINE_RESTARTS times, each time said so (tests/wine/failed_starts.py). A case whose program started
is never started again, and a host that ends with a failure after that fails its case. With
--wine-starts, the test process appends to FILE a line "FAILURES RESTARTS": Wine's failures to
start a process that it saw, and the starts it made again after them.
"""

import argparse
import atexit
import os
import pathlib
import re
import resource
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import tty
import typing
import unittest
import unittest.mock

sys.dont_write_bytecode = True  # importing the helper writes nothing into the sources
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "wine"))
import failed_starts  # noqa: E402
from failed_starts import WINE_RESTARTS  # noqa: E402

NOTICE = (b"\r\nCette application n'est pas encore disponible !\r\n"
          b"This application is not yet available !\r\n\r\n")
MAX_REPORT = 255
TIMEOUT = 60
# The longest command line that Windows takes, the program's own path included.
MAX_COMMAND_LINE = 32_766

# Set from the command line in main().
PROGRAM: list = []
SYSTEM = "Linux"
POINTER_BYTES = 8
TABLE = ""
LAUNCHER = ""  # the Windows-side launcher, when the program is started through one
WINE_STARTS = ""  # where the count of Wine's failures to start a process goes
SKIPPED_RUNS = 0  # runs of a case left out while its other runs are made (printed with their reason)
# The launcher's status for a request that it cannot carry out.
LAUNCHER_REFUSED = 2


def report(message: bytes) -> bytes:
    """The report for an exception object that was never raised."""
    text = b"exception at 0000000000000000:\n" + message
    if not text.endswith(b"."):
        text += b"."
    return text[:MAX_REPORT] + b"\r\n"


# A report for an exception that was raised: the address it was raised at differs from one build
# and architecture to the next, so only its shape is fixed: 16 uppercase hexadecimal digits.
RAISED_REPORT = re.compile(rb"exception at (?P<address>[0-9A-F]{16}):\n(?P<message>[^\n]*)\r\n")


def real_address(address: bytes) -> bool:
    """Whether the 16 digits of a report can be where an exception was raised: not zero, and an
    address of the program's size, zero-extended (on a 32-bit target the first eight digits 0)."""
    beyond = 16 - 2 * POINTER_BYTES
    return address != b"0" * 16 and address[:beyond] == b"0" * beyond


def raised_address(case: unittest.TestCase, text: bytes, message: bytes) -> bytes:
    """The address in text, which must be the whole report of a raised exception with message."""
    match = RAISED_REPORT.fullmatch(text)
    case.assertIsNotNone(match, f"not a report of a raised exception: {text!r}")
    case.assertEqual(match["message"], message)
    case.assertTrue(real_address(match["address"]),
                    f"a raised exception shows no {POINTER_BYTES}-byte address but {match['address']!r}")
    return match["address"]


def decode(text: str, stop: str):
    """Decodes the table's escapes up to the first unescaped stop character; returns (bytes, rest)."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        i += 1
        if c == stop:
            return bytes(out), text[i:]
        if c != "\\":
            out += c.encode("latin-1")
            continue
        e = text[i]
        i += 1
        if e == "t":
            out += b"\t"
        elif e == "n":
            out += b"\n"
        elif e == "x":
            out.append(int(text[i:i + 2], 16))
            i += 2
        else:
            out += e.encode("latin-1")
    if stop:
        raise ValueError("unterminated argument")
    return bytes(out), ""


def read_table(path):
    """The cases of the options table: (line, arguments, expected stdout)."""
    cases = []
    lines = pathlib.Path(path).read_text(encoding="latin-1").splitlines()
    for number, line in enumerate(lines, 1):
        if not line or line.startswith("#"):
            continue
        arguments, rest = [], line
        while True:
            rest = rest.lstrip(" ")
            if rest.startswith("-> "):
                break
            if not rest.startswith('"'):
                raise ValueError(f"{path}:{number}: expected \"")
            argument, rest = decode(rest[1:], '"')
            arguments.append(argument)
        expected = rest[3:]
        out = NOTICE if expected == "notice" else report(decode(expected, "")[0])
        cases.append((number, arguments, out))
    return cases


def environment():
    """A clean environment: only what starting the program (or its emulator or checker) needs."""
    keep = ("PATH", "HOME", "LANG")
    prefixes = ("WINE", "ASAN_", "UBSAN_", "LSAN_")
    env = {k: v for k, v in os.environ.items() if k in keep or k.startswith(prefixes)}
    if LAUNCHER:
        # Wine's ANSI code page is then 1252, which carries argument bytes 0x01-0xFF unchanged.
        env["LANG"] = "C.UTF-8"
    return env


def run(arguments=(), stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, program=None, **extra):
    """Runs the program; gives (stdout bytes or None, stderr bytes, exit status)."""
    done = subprocess.run([*(program or PROGRAM), *arguments], stdin=stdin, stdout=stdout,
                          stderr=subprocess.PIPE, env=environment(), timeout=TIMEOUT, **extra)
    return done.stdout, done.stderr, done.returncode


# What the program's standard output is connected to, by the name the case tables use. POSIX and
# Windows each give it their own way: see Posix.start and Launcher.start.
CONSOLE = "console"                # a terminal / a console the test reads back
REFUSING_CONSOLE = "refusing-console"  # a character device that refuses every write
NULL = "null"                      # the null device
PIPE = "pipe"
CLOSED_PIPE = "closed-pipe"        # a pipe whose reader has gone
FILE = "file"
READ_ONLY_FILE = "read-only-file"
SOCKET = "socket"                  # a Unix stream socket whose peer reads
CLOSED_SOCKET = "closed-socket"    # a Unix stream socket whose peer has closed
NONE = "none"                      # no standard output at all


def pipe_reader(count):
    """A pipe whose reader takes count bytes, then closes its end."""
    return f"pipe-reader {count}"


class Outcome(typing.NamedTuple):
    status: int
    received: typing.Optional[bytes]  # None: the standard output cannot be read back
    stderr: bytes
    writes: typing.Optional[list]     # [(bytes, outcome)], or None: the writes cannot be seen
    starts: int = 1                   # how many times it was started (see Launcher.starting)
    messages: bytes = b""             # what Wine and the loader printed (the launcher's stderr)


class Unable(Exception):
    """The way of starting the program could not carry out a request: the case fails with it."""


def crt_quote(argument: bytes) -> bytes:
    """One argument quoted so that the C run-time's argument splitting gives it back unchanged."""
    if argument and not any(c in argument for c in b' \t"'):
        return argument
    out, backslashes = bytearray(b'"'), 0
    for c in argument:
        if c == ord("\\"):
            backslashes += 1
            continue
        out += b"\\" * (backslashes * 2 + 1 if c == ord('"') else backslashes)
        out.append(c)
        backslashes = 0
    return bytes(out + b"\\" * (backslashes * 2) + b'"')


class Launcher:
    """Starts the Windows program through the Windows-side launcher, under Wine."""

    def __init__(self, path):
        self.path = path
        self.holder = None

    @staticmethod
    def windows_path(path) -> bytes:
        return b"Z:" + os.fsencode(os.path.abspath(path)).replace(b"/", b"\\")

    def command_line(self, arguments, program=None) -> bytes:
        child = crt_quote(self.windows_path(program or PROGRAM[-1]))
        return b" ".join([child, *map(crt_quote, arguments)])

    def start(self, arguments, output=PIPE, faults=(), raw=None, program=None, cwd=None,
              fake_starts=()):
        """Runs the program with arguments (or the raw command-line tail) and output. The first
        starts fake, one by one, the failures that fake_starts name ("end-host", "1359")."""
        child = self.windows_path(program or PROGRAM[-1])
        line = self.command_line(arguments, program) if raw is None else crt_quote(child) + b" " + raw
        request = b"program %d\n%s\ncommand-line %d\n%s\nstdout %s\n" % (
            len(child), child, len(line), line,
            {REFUSING_CONSOLE: "read-only-console"}.get(output, output).encode())
        if output in (CONSOLE, REFUSING_CONSOLE):
            request += b"holder %d\n" % self.console_holder()
        for kind, call, value in faults:
            value = {"fail": 112, "fail-from": 112}.get(kind, value)  # ERROR_DISK_FULL
            request += b"%s %d %d\n" % (kind.encode(), call, value)
        request += b"timeout %d\n" % (TIMEOUT * 1000 // 2)

        def launch(fake):
            done = subprocess.run(
                [*PROGRAM[:-1], self.path], capture_output=True, env=environment(),
                input=request + (b"fake-start %s\n" % fake.encode() if fake else b"") + b"end\n",
                timeout=TIMEOUT, cwd=cwd)
            return done.stdout, done.stderr, done.returncode

        answer, stderr, status, starts = self.starting(launch, fake_starts)
        return self.parse(answer, stderr, status)._replace(starts=starts, messages=stderr)

    @staticmethod
    def starting(launch, fakes=()):
        """Calls launch(fake) -> (answer, stderr, status) until Wine starts what it asks for (see
        failed_starts.starting); gives the last (answer, stderr, status) and the number of calls."""
        def failure(result):
            answer, stderr, status = result
            why = Launcher.wine_failure(answer, status)
            if why is not None and stderr:
                why += f", with {stderr[:500]!r} on its stderr"
            return why

        (answer, stderr, status), number = failed_starts.starting(
            launch, failure, "the launcher or the program", fakes, gave_up=Unable)
        if stderr:
            print(f"\n  Wine's and the loader's messages: {stderr[:2000]!r}", end=" ... ",
                  flush=True)
        return answer, stderr, status, number

    @staticmethod
    def wine_failure(answer: bytes, status: int) -> typing.Optional[str]:
        """What Wine did when a launcher run started nothing because Wine failed, or None: the
        program started, or the launcher answered by itself. Only two runs are Wine's: one whose
        host process ended by itself before any answer, and one whose start of a process failed
        with ERROR_INTERNAL_ERROR (Wine's answer when the new process dies before it starts)."""
        if answer == b"" and status > 0 and status != LAUNCHER_REFUSED:
            return f"the launcher's host process ended with {status} before it answered"
        if re.fullmatch(rb"error [^\n]* failed: 1359\n", answer):
            return answer[6:].decode(errors="replace").strip()
        return None

    @staticmethod
    def parse(answer: bytes, stderr: bytes, status: int) -> Outcome:
        if answer.startswith(b"error "):
            raise Unable(answer[6:].decode(errors="replace").strip())
        head = re.match(rb"started \d+\n", answer)
        if not head:
            raise Unable(f"the launcher ended with {status} without starting the program:"
                         f" {answer[:200]!r} {stderr[:200]!r}")
        answer = answer[head.end():]
        if answer.startswith(b"error "):
            raise Unable("after the program started: " + answer[6:].decode(errors="replace").strip())
        ended, at = False, 0

        def field():
            nonlocal at
            head, rest = answer[at:].split(b"\n", 1)
            size = int(head.rsplit(b" ", 1)[1])
            at += len(head) + 1 + size + 1
            return head, rest[:size]

        code, received, errors, writes = None, None, None, []
        while at < len(answer):
            line = answer[at:answer.index(b"\n", at)]
            if line.startswith(b"exit "):
                code = int(line[5:])
                at += len(line) + 1
            elif line.startswith(b"output "):
                received = field()[1]
            elif line.startswith(b"stderr "):
                errors = field()[1]
            elif line.startswith(b"write "):
                head, data = field()
                kind, value, _ = head[6:].decode().split(" ")
                writes.append((data, Launcher.outcome(kind, int(value), len(data))))
            elif line == b"end":
                ended = at + len(line) + 1 == len(answer)
                break
            else:
                raise Unable(f"cannot read the launcher's answer at {answer[at:at + 80]!r}")
        # The program has started: whatever ends the host now is no failed start, and a case
        # whose host did not end with 0 after its whole answer has not been seen through.
        if code is None or errors is None or not ended:
            raise Unable(f"the launcher's host process ended with {status} after the program"
                         f" started, its answer cut short: {answer[:200]!r} {stderr[:200]!r}")
        if status != 0:
            raise Unable(f"the launcher's host process ended with {status} after its whole"
                         f" answer: {stderr[:200]!r}")
        return Outcome(code, received, errors, writes)

    @staticmethod
    def outcome(kind, value, size):
        if kind == "ok":
            return "ok" if value == size else f"took {value}"
        return kind if kind in ("failed", "short") else f"error:{value}"

    def console_holder(self) -> int:
        """The one console holder of this test process, started on first use."""
        if self.holder is None:
            def launch(_):
                holder = subprocess.Popen([*PROGRAM[:-1], self.path, "hold"], stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                          env=environment())
                ready, _, _ = select.select([holder.stdout], [], [], TIMEOUT)
                line = holder.stdout.readline() if ready else b""
                if line.startswith(b"holder "):
                    self.holder = (holder, int(line[7:]))
                    return line, b"", 0
                holder.kill()
                return line, b"", holder.wait(TIMEOUT)

            line = self.starting(launch)[0]
            if self.holder is None:
                raise Unable(f"the console holder did not start: {line!r}")
            atexit.register(self.stop_holder)
        return self.holder[1]

    def stop_holder(self):
        holder = self.holder[0]
        holder.stdin.close()
        try:
            holder.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            holder.kill()
            holder.wait(TIMEOUT)


class Posix:
    """Starts the program directly; strace sees its writes and injects the faults.

    strace watches only the writes to the standard output's own path (a terminal, a device, a
    file, a named pipe, a socket by its inode), so that the writes of an emulator, a sanitizer's
    run-time or Valgrind neither show among the program's nor shift the count that picks the write
    to fail."""

    WRITE = re.compile(rb'write\(1, "((?:\\x[0-9a-f]{2})*)"(\.\.\.)?, (\d+)\)\s+= (-?\d+)'
                       rb'(?: (E\w+) \([^)]*\))?( \(INJECTED\))?$')

    # What strace says when the kernel refuses it the tracing: the process has a tracer already,
    # or ptrace is forbidden (a container's seccomp filter, Yama's ptrace_scope).
    REFUSED = re.compile(rb"[^\n]*PTRACE_[A-Z_]+(?:, [^)\n]*\))?: Operation not permitted")
    TRIALS: dict = {}  # strace's path: why it cannot trace (or None), or the Unable its trial gave

    @classmethod
    def tracing(cls, strace):
        """Why strace cannot trace here, or None: it traces a trivial program once per run. A trial
        that fails in any other way than a refusal to trace raises Unable, which fails the case."""
        if strace not in cls.TRIALS:
            trial = [strace, "-qq", "-e", "trace=none", "--", sys.executable, "-c", ""]
            try:
                done = subprocess.run(trial, stdin=subprocess.DEVNULL, capture_output=True,
                                      timeout=TIMEOUT)
                refused = cls.REFUSED.search(done.stderr)
                if done.returncode == 0:
                    cls.TRIALS[strace] = None
                elif done.returncode > 0 and refused:
                    cls.TRIALS[strace] = ("strace cannot trace here, under another tracer or where"
                                          f" ptrace is forbidden: {refused[0].decode(errors='replace')}")
                else:
                    cls.TRIALS[strace] = Unable(
                        f"strace's trial run {' '.join(trial)} ended with {done.returncode}:"
                        f" {done.stderr[:300]!r}")
            except (OSError, subprocess.TimeoutExpired) as error:
                cls.TRIALS[strace] = Unable(f"strace's trial run could not be made: {error}")
        if isinstance(cls.TRIALS[strace], Unable):
            raise Unable(*cls.TRIALS[strace].args)
        return cls.TRIALS[strace]

    @staticmethod
    def cannot_trace(output, faults):
        """Why the writes cannot be seen or changed here, or None."""
        if not shutil.which("strace"):
            return "strace is not installed: the writes cannot be seen or failed"
        why = Posix.tracing(shutil.which("strace"))
        if why:
            return why
        if output == NONE and (under_valgrind() or "ASAN_OPTIONS" in os.environ):
            return ("with no standard output there is no path to single out the program's writes"
                    " from those of the checker's run-time")
        return None

    def start(self, arguments, output=PIPE, faults=(), raw=None, program=None, cwd=None, trace=False):
        if raw is not None:
            raise Unable("a POSIX program gets its arguments split already: no command line")
        words = [*PROGRAM[:-1], program or PROGRAM[-1], *arguments]
        traced = trace or bool(faults)
        env = environment()
        if not traced:
            return Outcome(*self.connect(lambda path: words, output, cwd, env, False), None)
        why = self.cannot_trace(output, faults)
        if why:
            raise unittest.SkipTest(why)
        injected = []
        for kind, call, value in faults:
            injected += ["-e", {"fail": f"inject=write:error=ENOSPC:when={call}",
                                "fail-from": f"inject=write:error=ENOSPC:when={call}+",
                                "short": f"inject=write:retval={value}:when={call}"}[kind]]
        if "ASAN_OPTIONS" in env:
            # LeakSanitizer checks by tracing the process, which strace holds already; the
            # untraced runs and the memcheck leg look for leaks.
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        with tempfile.TemporaryDirectory() as folder:
            log = pathlib.Path(folder) / "writes"

            def command(path):
                only = ["-P", path] if path else []
                return [shutil.which("strace"), "-qq", *only, "-e", "trace=write", *injected,
                        "-xx", "-s", "1048576", "-o", str(log), "--", *words]

            status, received, stderr = self.connect(command, output, cwd, env, True)
            writes = [self.record(line) for line in log.read_bytes().splitlines()
                      if line.startswith(b"write(1,")]
            return Outcome(status, received, stderr, writes)

    @classmethod
    def record(cls, line):
        match = cls.WRITE.match(line)
        if not match or match[2]:
            raise Unable(f"cannot read strace's line {line[:120]!r}")
        data = bytes.fromhex(match[1].replace(b"\\x", b"").decode())
        result, error, injected = int(match[4]), match[5], match[6]
        if injected:
            return data, "failed" if error else "short"
        if error:
            return data, f"error:{error.decode()}"
        return data, "ok" if result == len(data) else f"took {result}"

    def connect(self, command, output, cwd, env, traced):
        """Runs command(path of the standard output, or None) with standard output connected as
        output names; gives (status, received, stderr)."""
        def start(path, stdout, **extra):
            # A session of its own, so that a run that outlives its time is ended whole: strace
            # and the program it traces alike.
            return subprocess.Popen(command(path), stdin=subprocess.DEVNULL, stdout=stdout,
                                    stderr=subprocess.PIPE, env=env, cwd=cwd,
                                    start_new_session=True, **extra)

        def finish(child, read=None):
            err = Posix.wait_for(child, TIMEOUT)
            return child.returncode, read() if read else None, err

        if output == PIPE and not traced:
            done = subprocess.run(command(None), stdin=subprocess.DEVNULL, capture_output=True,
                                  env=env, cwd=cwd, timeout=TIMEOUT)
            return done.returncode, done.stdout, done.stderr
        if output == CONSOLE:
            return self.on_terminal(start)
        if output in (NULL, REFUSING_CONSOLE):
            path = "/dev/null" if output == NULL else "/dev/full"
            with open(path, "wb") as device:
                return finish(start(path, device))
        if output == NONE:
            return finish(start(None, None, preexec_fn=lambda: os.close(1)))
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "out"
            if output in (PIPE, CLOSED_PIPE):
                # A named pipe, so that it has a path; it holds far more than the program writes.
                os.mkfifo(path)
                reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
                try:
                    writer = os.open(path, os.O_WRONLY)
                    try:
                        if output == CLOSED_PIPE:
                            os.close(reader)
                            reader = -1
                        child = start(str(path), writer)
                    finally:
                        os.close(writer)
                    return finish(child, (lambda: self.drain(reader)) if reader >= 0 else None)
                finally:
                    if reader >= 0:
                        os.close(reader)
            if output in (FILE, READ_ONLY_FILE):
                path.write_bytes(b"")
                with open(path, "wb" if output == FILE else "rb") as out:
                    return finish(start(str(path), out), path.read_bytes)
        if output in (SOCKET, CLOSED_SOCKET):
            # Its buffer holds far more than the program writes, so the peer reads it at the end.
            peer, given = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
            with peer, given:
                # strace knows a socket by its inode.
                path = f"socket:[{os.fstat(given.fileno()).st_ino}]"
                if output == CLOSED_SOCKET:
                    peer.close()
                child = start(path, given.fileno())
                given.close()
                return finish(child, None if output == CLOSED_SOCKET else
                              lambda: self.drain(peer.fileno()))
        raise unittest.SkipTest(f"a Linux pipe holds the whole output ({output}): a reader that "
                                "leaves after some bytes comes too late to refuse it")

    @staticmethod
    def drain(reader):
        """Everything in a pipe or socket whose writers have all gone."""
        os.set_blocking(reader, False)
        received = b""
        while True:
            try:
                piece = os.read(reader, 65536)
            except BlockingIOError:
                break
            if not piece:
                break
            received += piece
        return received

    @staticmethod
    def wait_for(child, seconds):
        """The standard error of child, started in a session of its own, once it has ended. When
        it has not ended in time, everything in its session is killed and the case fails."""
        try:
            return child.communicate(timeout=seconds)[1]
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            child.communicate()
            raise

    @staticmethod
    def on_terminal(start):
        """Runs start(terminal's path, terminal) with stdout on a raw pseudo-terminal; gives
        (status, what arrived there, stderr)."""
        master, slave = os.openpty()
        tty.setraw(slave)
        try:
            child = start(os.ttyname(slave), slave)
            os.close(slave)
            slave = -1
            received = b""
            # One deadline for the whole run, however long the program goes on writing.
            deadline = time.monotonic() + TIMEOUT
            while True:
                ready, _, _ = select.select([master], [], [], max(deadline - time.monotonic(), 0))
                if not ready:
                    break
                try:
                    piece = os.read(master, 4096)
                except OSError:
                    break
                if not piece:
                    break
                received += piece
            err = Posix.wait_for(child, max(deadline - time.monotonic(), 1))
            return child.returncode, received, err
        finally:
            os.close(master)
            if slave >= 0:
                os.close(slave)


def under_valgrind():
    return "valgrind" in pathlib.Path(PROGRAM[0]).name


STARTER = None


def system():
    """The way of starting the program on the system under test (one for the test process)."""
    global STARTER
    if STARTER is None:
        STARTER = Launcher(LAUNCHER) if LAUNCHER else Posix()
    return STARTER


# A report's address where an exception was really raised: 16 uppercase hexadecimal digits.
RAISED = b"{raised}"


def fits(expected: bytes, got: bytes) -> bool:
    """Whether got is expected, with each RAISED in it standing for a raised address."""
    pattern = b"([0-9A-F]{16})".join(map(re.escape, expected.split(RAISED)))
    match = re.fullmatch(pattern, got, re.DOTALL)
    return bool(match) and all(map(real_address, match.groups()))


def screen(text: bytes) -> bytes:
    """What a console shows of text: a row per line, trailing blanks dropped, no line ends. A
    carriage return takes the cursor back to the start of its row, a line feed to the start of the
    next, and what follows is written over what was there."""
    # A raised address takes its 16 columns on the screen.
    text = text.replace(RAISED, SHOWN_ADDRESS)
    rows, row, column = [], bytearray(), 0
    for c in text:
        if c == ord("\n"):
            rows.append(bytes(row))
            row, column = bytearray(), 0
        elif c == ord("\r"):
            column = 0
        else:
            row[column:column + 1] = bytes([c])
            column += 1
    if row:
        rows.append(bytes(row))
    return b"".join(row.rstrip(b" ") + b"\n" for row in rows).replace(SHOWN_ADDRESS, RAISED)


SHOWN_ADDRESS = b"\0" * 16


def portable(arguments):
    """Why arguments cannot be carried byte for byte to the system under test, or None."""
    if LAUNCHER and len(Launcher(LAUNCHER).command_line(arguments)) > MAX_COMMAND_LINE:
        return f"Windows takes a command line of at most {MAX_COMMAND_LINE:,} characters"
    return None


class Case(unittest.TestCase):
    def expect(self, arguments, out, status=0, **extra):
        reason = portable(arguments)
        if reason:
            self.skipTest(reason)
        got = system().start(arguments, **extra)
        self.assertEqual(got.received, out)
        self.assertEqual(got.stderr, b"")
        self.assertEqual(got.status, status)


class Options(Case):
    def test_table(self):
        for line, arguments, out in read_table(TABLE):
            with self.subTest(line=line, arguments=arguments):
                self.expect(arguments, out)


LINES = (b"\r\n", b"Cette application n'est pas encore disponible !\r\n",
         b"This application is not yet available !\r\n", b"\r\n")
BAD_OPTION = report(b'Invalid option at position 1: "x"')
DISK_FULL = b"exception at " + RAISED + b":\nDisk Full.\r\n"
UNHANDLED = b"unhandled exception at " + RAISED + b":\nDisk Full.\r\n"
# A write outcome "error:POSIX/WINDOWS" is the system's own refusal, named as each system names it.
PIPE_GONE = "error:EPIPE/232"


# The size of standard output's buffer. Text that does not fit in the rest of it fills it, the full
# buffer is handed over, and the rest of the text is collected after it.
BUFFER = 256
# A report cut to its longest, MAX_REPORT bytes: with its line end it passes the buffer by a byte,
# so the full buffer (the report and the carriage return) is handed over before the line feed.
CUT_OPTION = b"--" + b"n" * 300
CUT_REPORT = report(b'Invalid option at position 1: "' + b"n" * 300 + b'"')
CUT_HEAD, CUT_TAIL = CUT_REPORT[:BUFFER], CUT_REPORT[BUFFER:]
# A report that fills the buffer exactly with its line end, and so is handed over in one piece.
FULL_OPTION = b"--" + b"n" * 190
FULL_REPORT = report(b'Invalid option at position 1: "' + b"n" * 190 + b'"')


def notice_writes(*outcomes):
    """The notice's four line writes of a console, with the outcome of each in order."""
    return [(line, outcome) for line, outcome in zip(LINES, outcomes)]


# Standard outputs and write faults: arguments, output, faults, status, writes. A fault is
# (fail, K, 0) for the K-th write failing (with a disk-full error), (fail-from, K, 0) for that and
# every later write, or (short, K, N) for the K-th write claiming N bytes and writing none. What reaches the
# output is what the writes that went through carried.
OUTPUTS = (
    # A console takes the notice line by line and a report in one write.
    ([], CONSOLE, (), 0, notice_writes("ok", "ok", "ok", "ok")),
    ([b"-x"], CONSOLE, (), 0, [(BAD_OPTION, "ok")]),
    # A console that fails one line shows the lines before it and the report of the failure;
    # one that goes on failing takes no report either, and the process ends with 217.
    ([], CONSOLE, [("fail", 1, 0)], 0, [(LINES[0], "failed"), (DISK_FULL, "ok")]),
    ([], CONSOLE, [("fail", 2, 0)], 0, notice_writes("ok", "failed") + [(DISK_FULL, "ok")]),
    ([], CONSOLE, [("fail", 3, 0)], 0, notice_writes("ok", "ok", "failed") + [(DISK_FULL, "ok")]),
    ([], CONSOLE, [("fail", 4, 0)], 0,
     notice_writes("ok", "ok", "ok", "failed") + [(DISK_FULL, "ok")]),
    ([], CONSOLE, [("fail", 5, 0)], 0, notice_writes("ok", "ok", "ok", "ok")),
    ([], CONSOLE, [("fail-from", 1, 0)], 217,
     [(LINES[0], "failed"), (DISK_FULL, "failed"), (UNHANDLED, "failed")]),
    ([], CONSOLE, [("fail-from", 2, 0)], 217,
     notice_writes("ok", "failed") + [(DISK_FULL, "failed"), (UNHANDLED, "failed")]),
    ([], CONSOLE, [("fail-from", 4, 0)], 217,
     notice_writes("ok", "ok", "ok", "failed") + [(DISK_FULL, "failed"), (UNHANDLED, "failed")]),
    ([b"-x"], CONSOLE, [("fail", 1, 0)], 0, [(BAD_OPTION, "failed"), (DISK_FULL, "ok")]),
    ([b"-x"], CONSOLE, [("fail-from", 1, 0)], 217,
     [(BAD_OPTION, "failed"), (DISK_FULL, "failed"), (UNHANDLED, "failed")]),
    # A write that takes fewer bytes than it was given has failed, wherever it happens.
    ([], CONSOLE, [("short", 1, 1)], 0, [(LINES[0], "short"), (DISK_FULL, "ok")]),
    ([], CONSOLE, [("short", 2, 10)], 0, notice_writes("ok", "short") + [(DISK_FULL, "ok")]),
    ([], CONSOLE, [("short", 3, 38)], 0,
     notice_writes("ok", "ok", "short") + [(DISK_FULL, "ok")]),
    ([b"-x"], CONSOLE, [("short", 1, 66)], 0, [(BAD_OPTION, "short"), (DISK_FULL, "ok")]),
    # A report that passes the buffer reaches a console in two writes: the full buffer as the line
    # end's carriage return fills it, then the line feed at the line's end. When either fails, the
    # line feed still goes out at the line's end, and the report of the failure follows it. A
    # report that fills the buffer exactly goes out in one write at its line's end.
    ([CUT_OPTION], CONSOLE, (), 0, [(CUT_HEAD, "ok"), (CUT_TAIL, "ok")]),
    ([CUT_OPTION], CONSOLE, [("fail", 1, 0)], 0,
     [(CUT_HEAD, "failed"), (CUT_TAIL, "ok"), (DISK_FULL, "ok")]),
    ([CUT_OPTION], CONSOLE, [("fail", 2, 0)], 0,
     [(CUT_HEAD, "ok"), (CUT_TAIL, "failed"), (DISK_FULL, "ok")]),
    ([CUT_OPTION], CONSOLE, [("short", 1, 255)], 0,
     [(CUT_HEAD, "short"), (CUT_TAIL, "ok"), (DISK_FULL, "ok")]),
    ([CUT_OPTION], CONSOLE, [("fail-from", 1, 0)], 217,
     [(CUT_HEAD, "failed"), (CUT_TAIL, "failed"), (DISK_FULL, "failed"), (UNHANDLED, "failed")]),
    ([FULL_OPTION], CONSOLE, (), 0, [(FULL_REPORT, "ok")]),
    ([FULL_OPTION], CONSOLE, [("fail", 1, 0)], 0, [(FULL_REPORT, "failed"), (DISK_FULL, "ok")]),
    # A device that refuses every write: the attempts, then 217.
    ([], REFUSING_CONSOLE, (), 217,
     [(LINES[0], "error:ENOSPC/5"), (DISK_FULL, "error:ENOSPC/5"), (UNHANDLED, "error:ENOSPC/5")]),
    ([b"-x"], REFUSING_CONSOLE, (), 217,
     [(BAD_OPTION, "error:ENOSPC/5"), (DISK_FULL, "error:ENOSPC/5"),
      (UNHANDLED, "error:ENOSPC/5")]),
    ([CUT_OPTION], REFUSING_CONSOLE, (), 217,
     [(CUT_HEAD, "error:ENOSPC/5"), (CUT_TAIL, "error:ENOSPC/5"), (DISK_FULL, "error:ENOSPC/5"),
      (UNHANDLED, "error:ENOSPC/5")]),
    # The null device is a character device too: a write per line, and a full buffer on its own.
    ([], NULL, (), 0, notice_writes("ok", "ok", "ok", "ok")),
    ([CUT_OPTION], NULL, (), 0, [(CUT_HEAD, "ok"), (CUT_TAIL, "ok")]),
    # A file, a pipe or a socket is written only when the buffer is full and once at the end: an
    # output that fits in the buffer goes in one write at the end; when that fails, the output is
    # lost and the status says so.
    ([b"--help"], PIPE, (), 0, [(NOTICE, "ok")]),
    ([b"-x"], PIPE, (), 0, [(BAD_OPTION, "ok")]),
    ([], PIPE, [("fail", 1, 0)], 1, [(NOTICE, "failed")]),
    ([], PIPE, [("short", 1, 93)], 1, [(NOTICE, "short")]),
    ([b"-x"], PIPE, [("short", 1, 1)], 1, [(BAD_OPTION, "short")]),
    ([], CLOSED_PIPE, (), 1, [(NOTICE, PIPE_GONE)]),
    ([], pipe_reader(10), (), 1, [(NOTICE, "error:EPIPE/109")]),
    ([], pipe_reader(50), (), 1, [(NOTICE, "error:EPIPE/109")]),
    ([], FILE, (), 0, [(NOTICE, "ok")]),
    ([b"-x"], FILE, (), 0, [(BAD_OPTION, "ok")]),
    ([], FILE, [("short", 1, 50)], 1, [(NOTICE, "short")]),
    ([], READ_ONLY_FILE, (), 1, [(NOTICE, "error:EBADF/5")]),
    # A report that passes the buffer goes in two writes: the full buffer at once, and the line
    # feed left in it at the end. When the first fails, the report of its failure is collected
    # after that line feed and goes out with it at the end, and the status is 0 if that write
    # goes through. A report that fills the buffer exactly waits for the end, as a short one does.
    ([CUT_OPTION], PIPE, (), 0, [(CUT_HEAD, "ok"), (CUT_TAIL, "ok")]),
    ([CUT_OPTION], PIPE, [("fail", 1, 0)], 0, [(CUT_HEAD, "failed"), (CUT_TAIL + DISK_FULL, "ok")]),
    ([CUT_OPTION], PIPE, [("short", 1, 255)], 0,
     [(CUT_HEAD, "short"), (CUT_TAIL + DISK_FULL, "ok")]),
    ([CUT_OPTION], PIPE, [("fail", 2, 0)], 1, [(CUT_HEAD, "ok"), (CUT_TAIL, "failed")]),
    ([CUT_OPTION], PIPE, [("fail-from", 1, 0)], 1,
     [(CUT_HEAD, "failed"), (CUT_TAIL + DISK_FULL, "failed")]),
    ([FULL_OPTION], PIPE, (), 0, [(FULL_REPORT, "ok")]),
    ([FULL_OPTION], PIPE, [("fail", 1, 0)], 1, [(FULL_REPORT, "failed")]),
    ([CUT_OPTION], CLOSED_PIPE, (), 1, [(CUT_HEAD, PIPE_GONE), (CUT_TAIL + DISK_FULL, PIPE_GONE)]),
    ([CUT_OPTION], FILE, (), 0, [(CUT_HEAD, "ok"), (CUT_TAIL, "ok")]),
    ([CUT_OPTION], FILE, [("fail", 1, 0)], 0, [(CUT_HEAD, "failed"), (CUT_TAIL + DISK_FULL, "ok")]),
    ([FULL_OPTION], FILE, (), 0, [(FULL_REPORT, "ok")]),
    ([FULL_OPTION], FILE, [("fail", 1, 0)], 1, [(FULL_REPORT, "failed")]),
    ([CUT_OPTION], READ_ONLY_FILE, (), 1,
     [(CUT_HEAD, "error:EBADF/5"), (CUT_TAIL + DISK_FULL, "error:EBADF/5")]),
    # A Unix stream socket (POSIX only) takes the output as a pipe does; one whose peer has
    # closed refuses each write, and the process still ends by itself, not by a signal.
    ([], SOCKET, (), 0, [(NOTICE, "ok")]),
    ([], SOCKET, [("fail", 1, 0)], 1, [(NOTICE, "failed")]),
    ([CUT_OPTION], SOCKET, (), 0, [(CUT_HEAD, "ok"), (CUT_TAIL, "ok")]),
    ([CUT_OPTION], SOCKET, [("fail", 1, 0)], 0,
     [(CUT_HEAD, "failed"), (CUT_TAIL + DISK_FULL, "ok")]),
    ([], CLOSED_SOCKET, (), 1, [(NOTICE, PIPE_GONE)]),
    ([CUT_OPTION], CLOSED_SOCKET, (), 1,
     [(CUT_HEAD, PIPE_GONE), (CUT_TAIL + DISK_FULL, PIPE_GONE)]),
    # With no standard output at all nothing is written, and nothing is lost either.
    ([], NONE, (), 0, []),
    ([b"-x"], NONE, (), 0, []),
    ([CUT_OPTION], NONE, (), 0, []),
)


class StandardOutput(Case):
    def test_outputs_and_write_faults(self):
        # The long rows pass the buffer as they say they do, or they prove nothing.
        self.assertEqual((len(CUT_REPORT), len(FULL_REPORT)), (BUFFER + 1, BUFFER))
        for arguments, output, faults, status, writes in OUTPUTS:
            shown = [a if len(a) <= 20 else b"%s... (%d bytes)" % (a[:8], len(a))
                     for a in arguments]
            with self.subTest(arguments=shown, output=output, faults=faults):
                self.check_output(arguments, output, faults, status, writes)

    def check_output(self, arguments, output, faults, status, writes):
        if LAUNCHER and output in (SOCKET, CLOSED_SOCKET):
            self.skipTest("a Unix stream socket as standard output is a POSIX case: the Windows"
                          " launcher gives the program none")
        starter = system()
        # Without faults the program runs untraced first, as it runs for a user, then traced; the
        # launcher sees every write of every run.
        # Under Valgrind, which is slow, a row without faults runs once: the other legs see its
        # writes.
        if faults or isinstance(starter, Launcher):
            runs = [True]
        else:
            runs = [False] if under_valgrind() else [False, True]
        for traced in runs:
            extra = {"trace": True} if traced and isinstance(starter, Posix) else {}
            try:
                got = starter.start(arguments, output, faults, **extra)
            except unittest.SkipTest as skip:
                if not traced or runs == [True]:
                    raise
                global SKIPPED_RUNS
                SKIPPED_RUNS += 1
                print(f"\n  {skip}", end=" ... ", flush=True)
                return
            killed = (f"killed by signal {-got.status} ({signal.strsignal(-got.status)}): "
                      if got.status < 0 else "")
            self.assertEqual((got.status, got.stderr), (status, b""), f"{killed}{got}")
            self.check_received(output, got.received, writes)
            if got.writes is not None:
                self.check_writes(got.writes, writes)

    def check_received(self, output, received, writes):
        arrived = b"".join(data for data, outcome in writes if outcome == "ok")
        if output.startswith("pipe-reader"):
            arrived = writes[0][0][:int(output.split()[1])]
        if output in (NONE, NULL, REFUSING_CONSOLE, CLOSED_PIPE, CLOSED_SOCKET, READ_ONLY_FILE):
            self.assertIn(received, (None, b""))
            return
        if LAUNCHER and output == CONSOLE:
            arrived = screen(arrived)
        self.assertTrue(fits(arrived, received), f"{received!r} is not {arrived!r}")

    def check_writes(self, got, writes):
        expected = []
        for data, outcome in writes:
            if outcome.startswith("error:"):
                posix, windows = outcome[6:].split("/")
                outcome = "error:" + (windows if LAUNCHER else posix)
            expected.append((data, outcome))
        self.assertEqual([o for _, o in got], [o for _, o in expected], got)
        for (data, _), (pattern, _) in zip(got, expected):
            self.assertTrue(fits(pattern, data), f"{data!r} is not {pattern!r}")

    def test_each_refused_line_has_its_own_address(self):
        # The report of a refused line names where the refusal was raised: a place of its own
        # for each line of the notice.
        why = None if LAUNCHER else Posix.cannot_trace(CONSOLE, [("fail", 1, 0)])
        if why:
            self.skipTest(why)
        addresses = set()
        for refused in range(1, len(LINES) + 1):
            with self.subTest(refused=refused):
                got = system().start([], CONSOLE, [("fail", refused, 0)])
                self.assertEqual((got.status, got.stderr, [o for _, o in got.writes[-2:]]),
                                 (0, b"", ["failed", "ok"]), got)
                addresses.add(raised_address(self, got.writes[-1][0], b"Disk Full."))
        self.assertEqual(len(addresses), len(LINES),
                         f"each refused line has its own address: {addresses}")

    def test_only_a_strace_refused_the_tracing_skips(self):
        # Stand-ins for strace, each ending its trial run as a strace would: only the kernel's
        # refusal to let it trace skips the traced cases; any other failure fails them.
        refused = "strace: test_ptrace_get_syscall_info: PTRACE_TRACEME: Operation not permitted"
        rows = [
            ("traces", "exit 0", None),
            ("another tracer", f"echo '{refused}' >&2; exit 1", refused),
            ("ptrace forbidden", "echo 'strace: attach: ptrace(PTRACE_SEIZE, 7): Operation not"
                                 " permitted' >&2; exit 1", "ptrace(PTRACE_SEIZE, 7)"),
            ("program missing", "echo \"strace: Can't stat 'x': No such file or directory\" >&2;"
                                " exit 1", Unable),
            ("another error", "echo 'strace: ptrace(PTRACE_TRACEME, ...): Input/output error' >&2;"
                              " exit 1", Unable),
            ("crashed", f"echo '{refused}' >&2; kill -SEGV $$", Unable),
            ("absent", None, Unable),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for name, script, expected in rows:
                with self.subTest(strace=name):
                    strace = pathlib.Path(folder) / name
                    if script is not None:
                        strace.write_text(f"#!/bin/sh\n{script}\n")
                        strace.chmod(0o755)
                    if expected is Unable:
                        with self.assertRaises(Unable):
                            Posix.tracing(str(strace))
                    elif expected is None:
                        self.assertIsNone(Posix.tracing(str(strace)))
                    else:
                        self.assertIn(expected, Posix.tracing(str(strace)))

    def test_file_past_the_size_limit_loses_the_output(self):
        if SYSTEM == "Windows":
            self.skipTest("Windows has no file size limit of a process")
        if under_valgrind():
            self.skipTest("Valgrind writes its own log under the same size limit")
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "out"
            for limit in (0, 50):
                with self.subTest(limit=limit), open(path, "wb") as out:
                    limited = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                    self.assertEqual(run([], stdout=out, preexec_fn=limited)[1:], (b"", 1))
                    self.assertEqual(path.read_bytes(), NOTICE[:limit])


class CommandLine(Case):
    def test_long_report_is_cut(self):
        name = b"n" * 300
        out = report(b'Invalid option at position 1: "' + name + b'"')
        self.assertEqual(len(out), MAX_REPORT + 2)
        self.assertFalse(out.endswith(b".\r\n"))
        self.expect([b"--" + name], out)

    def test_long_argument(self):
        size = self.largest(100_000, 30_000)
        self.expect([b"a" * size], NOTICE)
        self.expect([b"--" + b"n" * size + b"=v"],
                    report(b'Invalid option at position 1: "' + b"n" * size))

    def test_many_arguments(self):
        count = self.largest(100_000, 4_000)
        self.expect([b"foo"] * count, NOTICE)
        self.expect([b"foo"] * (count - 1) + [b"-x"],
                    report(b'Invalid option at position %d: "x"' % count))

    @staticmethod
    def largest(wanted, windows):
        """Wanted, or on Windows a size that fits in its one command line."""
        if SYSTEM == "Windows":
            print(f"\n  {windows:,} instead of {wanted:,}: Windows takes a command line of at most"
                  f" {MAX_COMMAND_LINE:,} characters", end=" ... ", flush=True)
            return windows
        return wanted

    def test_wildcards_arrive_as_typed(self):
        # Run beside files that the patterns would match, were the run-time to expand them.
        with tempfile.TemporaryDirectory() as folder:
            for name in ("-a", "--a"):
                (pathlib.Path(folder) / name).touch()
            for arguments, expected in (([b"*"], NOTICE),
                                        ([b"-*"], report(b'Invalid option at position 1: "*"')),
                                        ([b"-?"], report(b'Invalid option at position 1: "?"')),
                                        ([b"foo", b"--*"], report(b'Invalid option at position 2: "*"'))):
                with self.subTest(arguments=arguments):
                    self.expect(arguments, expected, cwd=folder)

    def test_program_started_under_another_name(self):
        with tempfile.TemporaryDirectory() as folder:
            original = pathlib.Path(PROGRAM[-1])
            copy = pathlib.Path(folder) / ("another name" + original.suffix)
            shutil.copy2(original, copy)
            for arguments, expected in (([], NOTICE), ([b"-?"], report(b'Invalid option at position 1: "?"'))):
                with self.subTest(arguments=arguments):
                    got = system().start(arguments, program=str(copy))
                    self.assertEqual((got.received, got.stderr, got.status), (expected, b"", 0))

    def test_raw_command_lines_are_split_by_the_c_run_time_rules(self):
        if not LAUNCHER:
            self.skipTest("a POSIX program gets its arguments split already: no command line")
        for raw, message in RAW_COMMAND_LINES:
            with self.subTest(raw=raw):
                got = system().start([], raw=raw)
                out = NOTICE if message is None else report(message)
                self.assertEqual((got.received, got.stderr, got.status), (out, b"", 0))

    def test_longest_command_line(self):
        if not LAUNCHER:
            self.skipTest("only Windows has one command line with a length limit")
        head = Launcher(LAUNCHER).command_line([b"--"])
        name = b"n" * (MAX_COMMAND_LINE - len(head))
        self.assertEqual(len(head + name), MAX_COMMAND_LINE)
        self.expect([b"--" + name], report(b'Invalid option at position 1: "' + name + b'"'))
        # One character more is a request that cannot be carried out: the case says so.
        with self.assertRaisesRegex(Unable, "CreateProcessA failed: 87"):
            system().start([b"--" + name + b"n"])


# Command lines after the program's name as Windows hands them over, and the message of the report
# they must give (None: the notice). The C run-time splits them: spaces and tabs separate
# arguments, double quotes group, backslashes are literal except before a double quote.
RAW_COMMAND_LINES = (
    (rb'--a\"b', b'Invalid option at position 1: "a"b"'),
    (rb'--a\\"b c"', b'Invalid option at position 1: "a\\b c"'),
    (rb'--a\\\"b', b'Invalid option at position 1: "a\\"b"'),
    (rb'"--a b"', b'Invalid option at position 1: "a b"'),
    (rb'"-x"', b'Invalid option at position 1: "x"'),
    (rb'--"a b"c', b'Invalid option at position 1: "a bc"'),
    (rb'"" -x', b'Invalid option at position 2: "x"'),
    (rb'a "" b -x', b'Invalid option at position 4: "x"'),
    (rb'"--a""b"', b'Invalid option at position 1: "a"b"'),
    (rb'--a""b', b'Invalid option at position 1: "ab"'),
    (rb'"--a\\" b', b'Invalid option at position 1: "a\\"'),
    (rb'"a\\" -b', b'Invalid option at position 2: "b"'),
    (rb'a\ --b\\', b'Invalid option at position 2: "b\\\\"'),
    (b'--a\\', b'Invalid option at position 1: "a\\"'),
    (rb'--a\b', b'Invalid option at position 1: "a\\b"'),
    (rb'"--a b', b'Invalid option at position 1: "a b"'),
    (b'   -x   ', b'Invalid option at position 1: "x"'),
    (b'x\t-y', b'Invalid option at position 2: "y"'),
    (b'--a\nb', b'Invalid option at position 1: "a\nb"'),
    (b'-*', b'Invalid option at position 1: "*"'),
    (b'* ? --?', b'Invalid option at position 3: "?"'),
    (b'--\xe9t\xe9', b'Invalid option at position 1: "\xe9t\xe9"'),
    (b'"--help"', None),
    (b'--help=""', b"Option at position 1 does not allow an argument: help"),
    (b'-h "" /h', None),
)


class Input(Case):
    def test_input_that_never_ends_is_left_unread(self):
        read_end, write_end = os.pipe()
        try:
            os.write(write_end, b"unread input\n")
            self.assertEqual(run([], stdin=read_end), (NOTICE, b"", 0))
            os.set_blocking(read_end, False)
            self.assertEqual(os.read(read_end, 100), b"unread input\n")
        finally:
            os.close(read_end)
            os.close(write_end)


# The status of a process that an access violation ended, as Windows gives it.
ACCESS_VIOLATION = 0xC0000005


class WineStarts(Case):
    """Which starts are made again: those that Wine failed, however often it fails in a row, up to
    the limit; and never one whose program started, even if it died before its main."""

    def setUp(self):
        if not LAUNCHER:
            self.skipTest("only the Windows build is started through Wine")

    @staticmethod
    def start(*arguments, **options):
        """What system().start gives, and how many of its starts Wine really failed: a burst of
        those may come on top of the faked ones."""
        before = failed_starts.TALLY.restarts
        got = system().start(*arguments, **options)
        return got, failed_starts.TALLY.restarts - before

    def test_a_start_that_wine_failed_is_made_again(self):
        for fakes in (["end-host"], ["1359"], ["end-host", "1359", "end-host"][:WINE_RESTARTS]):
            with self.subTest(fakes=fakes):
                got, real = self.start([b"-x"], fake_starts=fakes)
                self.assertEqual((got.status, got.received, got.stderr, got.starts - real),
                                 (0, BAD_OPTION, b"", len(fakes) + 1))

    def test_a_case_that_wine_fails_too_often_fails(self):
        for fake in ("end-host", "1359"):
            with self.subTest(fake=fake), self.assertRaisesRegex(
                    Unable, f"Wine could not start the launcher or the program {WINE_RESTARTS + 1}"
                            " times"):
                system().start([], fake_starts=[fake] * (WINE_RESTARTS + 1))

    def test_a_host_that_ends_with_a_failure_after_the_start_fails_its_case(self):
        # Its program had started, so it is never started again: were the host's end taken for
        # Wine's failed start, a crash or a wrong result in that window would be retried until it
        # passed. Every start asks for the fake, so that a real failed start on top of it changes
        # nothing.
        for fake, after in (("end-host-after-start", "after the program started"),
                            ("end-host-after-answer", "after its whole answer")):
            with self.subTest(fake=fake), self.assertRaisesRegex(
                    Unable, f"^the launcher's host process ended with 1 {after}"):
                system().start([b"-x"], fake_starts=[fake] * (WINE_RESTARTS + 1))

    def test_a_program_that_dies_before_main_is_started_once(self):
        # Were its death taken for Wine's, it would be started again till the case gave up.
        for stage in ("static-initialiser", "tls-callback"):
            with self.subTest(stage=stage):
                got, real = self.start([stage.encode()], program=self.faulty_program())
                self.assertEqual((got.status, got.received, got.stderr, got.writes,
                                  got.starts - real), (ACCESS_VIOLATION, b"", b"", [], 1))

    def test_only_the_program_s_own_standard_error_is_its(self):
        # What the program writes there is in the answer, and would fail a case ...
        got = system().start([b"stderr"], program=self.faulty_program())
        self.assertEqual((got.status, got.received, got.stderr),
                         (0, b"", b"written to standard error\n"))
        # ... while Wine's messages for the program's process, which reach the Unix standard
        # error it shares with the launcher, are not.
        with unittest.mock.patch.dict(os.environ, {"WINEDEBUG": "-all,+loaddll"}):
            got = system().start([b"-x"])
        self.assertEqual((got.status, got.received, got.stderr), (0, BAD_OPTION, b""))
        self.assertRegex(got.messages, rb"Loaded L\"[^\"]*korvalen\.exe\"")

    @staticmethod
    def faulty_program():
        program = pathlib.Path(LAUNCHER).with_name("faulty_program.exe")
        if not program.is_file():
            raise Unable(f"{program} is not built")
        return program


class Tally(unittest.TextTestResult):
    """Counts the cases: each subtest as one, a test without subtests as one."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.cases = 0

    def startTest(self, test):
        super().startTest(test)
        self.parts = 0

    def addSubTest(self, test, subtest, outcome):
        super().addSubTest(test, subtest, outcome)
        self.parts += 1
        self.cases += 1

    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        self.parts += 1

    def stopTest(self, test):
        super().stopTest(test)
        self.cases += not self.parts


def main():
    global PROGRAM, SYSTEM, TABLE, LAUNCHER, WINE_STARTS, POINTER_BYTES
    parser = argparse.ArgumentParser()
    parser.add_argument("group", nargs="?")
    parser.add_argument("--table", required=True)
    parser.add_argument("--system", default="Linux")
    parser.add_argument("--pointer-bytes", type=int, choices=(4, 8), default=8)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--wine-starts", default="")
    parser.add_argument("--program", nargs=argparse.REMAINDER, required=True)
    options = parser.parse_args()
    PROGRAM, SYSTEM, TABLE, LAUNCHER = options.program, options.system, options.table, options.launcher
    WINE_STARTS = options.wine_starts
    POINTER_BYTES = options.pointer_bytes
    if WINE_STARTS:
        failed_starts.count_to(WINE_STARTS)
    names = [options.group] if options.group else []
    runner = unittest.TextTestRunner(resultclass=Tally, verbosity=2)
    result = unittest.main(argv=[sys.argv[0], *names], testRunner=runner, exit=False).result
    # The line that tests/run counts the cases by, skips printed above with their reasons.
    print(f"e2e cases: {result.cases} run,"
          f" {len(result.skipped) + SKIPPED_RUNS} skipped", file=sys.stderr)
    sys.exit(not result.wasSuccessful())


if __name__ == "__main__":
    main()
