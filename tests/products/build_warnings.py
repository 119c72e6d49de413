# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""The warning lines of the build's tools (compilers, assembler, linker, lto-wrapper) in a build's
output: a test that runs builds of its own fails on them itself, whatever flags those builds have
(a distribution's plain build makes no warning an error). The one place that knows the shapes of
those lines.

As a command, for the tests that CMake runs (cmake -P): build_warnings.py WHAT FILE... fails,
naming WHAT and the lines, when one of the files holds such a line."""

import re
import sys

# A warning in the shapes the tools print one in: after a source location (GCC's and Clang's
# "FILE:LINE:COLUMN: warning:", GNU as's "FILE:LINE: Warning:", ld's "FILE:(.text+0x1f): warning:"),
# after ld's section offset alone (the second line of its "in function" form), or after the
# program's name, with a file between or not ("lto-wrapper: warning:", "/usr/bin/ld: x.o: warning:").
WARNING = re.compile(r"^(?:[^:\n]+:(?:\d+(?::\d+)?|\([^)\n]*\))|\([^)\s]+\)|(?P<tool>[^\s:]+)(?:: [^\s:]+)?):"
                     r" [Ww]arning: ", re.M)
# The programs whose name may lead such a line: any path, a target's prefix (x86_64-w64-mingw32-),
# a version or thread model after it (g++-14, clang-19, g++-posix); another program's warnings
# (dpkg-shlibdeps:, rpmbuild's) are not the build's.
TOOL = re.compile(r"(?:.*/)?(?:[\w.]+-)*?(?:c\+\+|g\+\+|gcc|cc|cpp|cc1|cc1plus|clang|clang\+\+|lto1|"
                  r"lto-wrapper|collect2|as|ld|ld\.bfd|ld\.gold|ld\.lld|lld|windres)"
                  r"(?:-\d+(?:\.\d+)*)?(?:-posix|-win32)?"
                  # The compiler's own places for a macro of the command line or its own.
                  r"|<command-line>|<built-in>")


class BuildWarned(AssertionError):
    """A build printed warning lines of its tools."""


def warning_lines(text: str) -> list[str]:
    """The build tools' warning lines of TEXT, each once, in order."""
    found = {}
    for match in WARNING.finditer(text):
        if match["tool"] and not TOOL.fullmatch(match["tool"]):
            continue
        found.setdefault(text[match.start():].split("\n", 1)[0], None)
    return list(found)


def refuse_warnings(what: str, text: str):
    """Raises BuildWarned, naming WHAT (the build or its step) and the lines, when TEXT holds one."""
    if warned := warning_lines(text):
        raise BuildWarned(f"{what} warns:\n  " + "\n  ".join(warned))


def exit_on_warnings(what: str, text: str):
    """Ends the test script, failed (FAIL: and the lines), when TEXT holds a warning line."""
    try:
        refuse_warnings(what, text)
    except BuildWarned as error:
        sys.exit(f"FAIL: {error}")


def main(arguments):
    if len(arguments) < 2:
        sys.exit("usage: build_warnings.py WHAT FILE...")
    what, *files = arguments
    for name in files:
        with open(name, errors="replace") as file:
            exit_on_warnings(f"{what} ({name})", file.read())


if __name__ == "__main__":
    main(sys.argv[1:])
