# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""The command line of a product test, whose options CMake gives it: those it cannot do without are
required, so that a test added with one missing stops at once and names it."""

import argparse


def parser_requiring(*names: str) -> argparse.ArgumentParser:
    """A parser of the command line that requires each option of NAMES (--name VALUE); the caller
    adds the others."""
    parser = argparse.ArgumentParser()
    for name in names:
        parser.add_argument(name, required=True)
    return parser
