# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""The tarballs' names as users are told them: the README's table of tarballs, a row a GNU triple.

The table is the one statement of which name each target's tarball is published under; the product
tests hold the published files, and the other documents, to it.
"""

import pathlib
import re

import markdown

SECTION = "Install, run, remove"  # the README's section that holds the table
COLUMNS = ("tarball", "GNU triple")


def tarballs(readme: pathlib.Path):
    """{triple: the tarball's file name, as the README writes it} from its table of tarballs.

    Raises ValueError, naming what is missing, where the section or the table cannot be read."""
    lines = markdown.section(readme.read_text(encoding="utf-8"), SECTION)
    if lines is None:
        raise ValueError(f"{readme.name} has no section {SECTION!r}, where its table of tarballs is")
    tables = [[dict(zip(head, cells)) for cells in rows] for head, rows in markdown.tables(lines)
              if rows and all(c in head for c in COLUMNS)]
    if len(tables) != 1:
        raise ValueError(f"{readme.name}, section {SECTION!r}, has {len(tables)} tables with the columns "
                         f"{COLUMNS}, not the one table of tarballs")
    names = {}
    for row in tables[0]:
        triple, name = (re.fullmatch(r"`([^`]+)`", row.get(column, "")) for column in ("GNU triple", "tarball"))
        if not (triple and name):
            raise ValueError(f"{readme.name}, section {SECTION!r}: a row of the table of tarballs without a "
                             f"`triple` and a `name`: {row}")
        if triple[1] in names:
            raise ValueError(f"{readme.name}, section {SECTION!r}: the triple {triple[1]} has two rows")
        names[triple[1]] = name[1]
    return names
