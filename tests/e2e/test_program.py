#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests: start the built program, compare its stdout bytes, stderr and exit status.

Usage: test_program.py GROUP --table FILE --system Linux|Windows --program [EMULATOR...] PATH

The program is started through the words after --program (a path, or an emulator and a path), so
one table serves every build. Cases that the system under test cannot express are skipped with
their reason.
"""

import argparse
import os
import pathlib
import re
import resource
import select
import shutil
import subprocess
import sys
import tempfile
import tty
import unittest

NOTICE = (b"\r\nCette application n'est pas encore disponible !\r\n"
          b"This application is not yet available !\r\n\r\n")
MAX_REPORT = 255
TIMEOUT = 60

# Set from the command line in main().
PROGRAM: list = []
SYSTEM = "Linux"
TABLE = ""


def report(message: bytes) -> bytes:
    """The report for an exception object that was never raised."""
    text = b"exception at 0000000000000000:\n" + message
    if not text.endswith(b"."):
        text += b"."
    return text[:MAX_REPORT] + b"\r\n"


# A report for an exception that was raised: the address it was raised at differs from one build
# and architecture to the next, so only its shape is fixed: 16 uppercase hexadecimal digits.
RAISED_REPORT = re.compile(rb"exception at (?P<address>[0-9A-F]{16}):\n(?P<message>[^\n]*)\r\n")


def raised_address(case: unittest.TestCase, text: bytes, message: bytes) -> bytes:
    """The address in text, which must be the whole report of a raised exception with message."""
    match = RAISED_REPORT.fullmatch(text)
    case.assertIsNotNone(match, f"not a report of a raised exception: {text!r}")
    case.assertEqual(match["message"], message)
    case.assertNotEqual(match["address"], b"0" * 16, "a raised exception shows address zero")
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
    return {k: v for k, v in os.environ.items() if k in keep or k.startswith(prefixes)}


def run(arguments=(), stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, program=None, **extra):
    """Runs the program; gives (stdout bytes or None, stderr bytes, exit status)."""
    done = subprocess.run([*(program or PROGRAM), *arguments], stdin=stdin, stdout=stdout,
                          stderr=subprocess.PIPE, env=environment(), timeout=TIMEOUT, **extra)
    return done.stdout, done.stderr, done.returncode


def portable(arguments):
    """Why arguments cannot be carried byte for byte to the system under test, or None."""
    if SYSTEM != "Windows":
        return None
    if any(b >= 0x80 for a in arguments for b in a):
        return "Wine recodes argument bytes at or above 0x80"
    if sum(len(a) + 3 for a in arguments) > 32000:
        return "Windows cuts a command line at 32,767 characters"
    return None


class Case(unittest.TestCase):
    def expect(self, arguments, out, status=0, **extra):
        reason = portable(arguments)
        if reason:
            self.skipTest(reason)
        got, err, code = run(arguments, **extra)
        self.assertEqual(got, out)
        self.assertEqual(err, b"")
        self.assertEqual(code, status)


class Options(Case):
    def test_table(self):
        for line, arguments, out in read_table(TABLE):
            with self.subTest(line=line, arguments=arguments):
                self.expect(arguments, out)


class StandardOutput(Case):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = pathlib.Path(self.dir.name) / "out"

    def tearDown(self):
        self.dir.cleanup()

    def to_file(self, arguments, mode="wb"):
        with open(self.path, mode) as out:
            return run(arguments, stdout=out)

    def test_file(self):
        for arguments, expected in (([], NOTICE), ([b"-x"], report(b'Invalid option at position 1: "x"'))):
            with self.subTest(arguments=arguments):
                self.assertEqual(self.to_file(arguments)[1:], (b"", 0))
                self.assertEqual(self.path.read_bytes(), expected)

    def test_pipe(self):
        self.expect([b"--help"], NOTICE)

    def test_null_device(self):
        self.expect([], None, stdout=subprocess.DEVNULL)

    def test_full_device_fails_from_the_first_line(self):
        with open("/dev/full", "wb") as full:
            self.assertEqual(run([], stdout=full)[1:], (b"", 217))

    def test_read_only_file_loses_the_output(self):
        self.path.write_bytes(b"")
        self.assertEqual(self.to_file([], mode="rb")[1:], (b"", 1))
        self.assertEqual(self.path.read_bytes(), b"")

    def test_pipe_with_no_reader_loses_the_output(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            self.assertEqual(run([], stdout=write_end)[1:], (b"", 1))
        finally:
            os.close(write_end)

    def test_file_past_the_size_limit_loses_the_output(self):
        if SYSTEM == "Windows":
            self.skipTest("Wine itself is killed by the signal of a file past its size limit")
        if "valgrind" in pathlib.Path(PROGRAM[0]).name:
            self.skipTest("Valgrind writes its own log under the same size limit")
        for limit in (0, 50):
            with self.subTest(limit=limit), open(self.path, "wb") as out:
                limited = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                self.assertEqual(run([], stdout=out, preexec_fn=limited)[1:], (b"", 1))
                self.assertEqual(self.path.read_bytes(), NOTICE[:limit])

    def test_closed_standard_output(self):
        if SYSTEM == "Windows":
            self.skipTest("Wine gives a closed stdout as a disk file whose writes fail")
        self.assertEqual(run([], stdout=None, preexec_fn=lambda: os.close(1))[1:], (b"", 0))

    def test_terminal_gets_a_hand_over_per_line(self):
        if SYSTEM == "Windows":
            self.skipTest("Wine decorates a pseudo-terminal's output")
        self.assertEqual(self.on_terminal(PROGRAM), NOTICE)
        strace = shutil.which("strace")
        if not strace:
            self.skipTest("strace is not installed: the hand-overs cannot be counted")
        log = self.path.with_name("writes")
        self.on_terminal([strace, "-qq", "-e", "trace=write", "-o", str(log), *PROGRAM])
        writes = [w for w in log.read_text().splitlines() if w.startswith("write(1,")]
        self.assertEqual(len(writes), 4, writes)

    def test_terminal_that_refuses_a_line_takes_the_report(self):
        if SYSTEM == "Windows":
            self.skipTest("Wine decorates a pseudo-terminal's output")
        strace = shutil.which("strace")
        if not strace:
            self.skipTest("strace is not installed: no write can be made to fail")
        lines = NOTICE.split(b"\r\n")[:4]
        addresses = set()
        for refused in range(1, 5):
            with self.subTest(refused=refused):
                # The terminal takes the lines before the refused one, then the report. Only the
                # writes to the terminal count: a sanitizer or Valgrind makes writes of its own.
                got = self.on_terminal(lambda terminal: [
                    strace, "-qq", "-o", os.devnull, "-P", terminal, "-e", "trace=write", "-e",
                    f"inject=write:error=ENOSPC:when={refused}", *PROGRAM])
                kept = b"".join(line + b"\r\n" for line in lines[:refused - 1])
                self.assertEqual(got[:len(kept)], kept)
                addresses.add(raised_address(self, got[len(kept):], b"Disk Full."))
        self.assertEqual(len(addresses), 4, f"each refused line has its own address: {addresses}")

    def on_terminal(self, command):
        """Runs command, or what command(the terminal's path) gives, with stdout on a raw
        pseudo-terminal; gives what arrived there."""
        master, slave = os.openpty()
        tty.setraw(slave)
        try:
            if callable(command):
                command = command(os.ttyname(slave))
            child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=slave,
                                     stderr=subprocess.PIPE, env=environment())
            os.close(slave)
            slave = -1
            received = b""
            while True:
                ready, _, _ = select.select([master], [], [], TIMEOUT)
                if not ready:
                    break
                try:
                    piece = os.read(master, 4096)
                except OSError:
                    break
                if not piece:
                    break
                received += piece
            _, err = child.communicate(timeout=TIMEOUT)
            self.assertEqual((err, child.returncode), (b"", 0))
            return received
        finally:
            os.close(master)
            if slave >= 0:
                os.close(slave)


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
        """Wanted, or on Windows the most that fits in its 32,767-character command line."""
        if SYSTEM == "Windows":
            print(f"\n  {windows:,} instead of {wanted:,}: Windows cuts a command line at 32,767"
                  " characters", end=" ... ", flush=True)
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
                    self.assertEqual(run(arguments, program=[*PROGRAM[:-1], str(copy)]),
                                     (expected, b"", 0))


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


def main():
    global PROGRAM, SYSTEM, TABLE
    parser = argparse.ArgumentParser()
    parser.add_argument("group", nargs="?")
    parser.add_argument("--table", required=True)
    parser.add_argument("--system", default="Linux")
    parser.add_argument("--program", nargs=argparse.REMAINDER, required=True)
    options = parser.parse_args()
    PROGRAM, SYSTEM, TABLE = options.program, options.system, options.table
    names = [options.group] if options.group else []
    unittest.main(argv=[sys.argv[0], "-v", *names])


if __name__ == "__main__":
    main()
