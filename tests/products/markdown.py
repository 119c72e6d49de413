# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""What the tests read of the project's Markdown documents: a section, and its tables."""

import re


def section(text, heading):
    """The lines of the section "## heading", or None."""
    lines = text.splitlines()
    if f"## {heading}" not in lines:
        return None
    start = lines.index(f"## {heading}") + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("## ")), len(lines))
    return lines[start:end]


def tables(lines):
    """Every table in the lines: (its column headings, [its body rows, each a list of cells])."""
    found, head, rows = [], None, None
    for line in list(lines) + [""]:
        if not line.startswith("|"):
            if head is not None and rows is not None:
                found.append((head, rows))
            head, rows = None, None
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if head is None:
            head, rows = cells, None
        elif rows is None and re.fullmatch(r"\|[\s:|-]+\|", line.strip()):
            rows = []
        elif rows is not None:
            rows.append(cells)
    return found
