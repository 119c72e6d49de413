# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""The warning lines of a build that a product test runs with its output kept to itself, printed
into the test's own output: ctest keeps that, passed or not, and tests/run reads it for the
compilers' and linkers' warnings."""

import re


def show_warnings(heading: str, text: str):
    """Prints HEADING and the lines of TEXT that hold a warning, when there are any."""
    warned = [line for line in text.splitlines() if re.search(r"[Ww]arning: ", line)]
    if warned:
        print(heading, *warned, sep="\n")
