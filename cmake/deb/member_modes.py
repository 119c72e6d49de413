#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Gives every member of a .deb the mode 0644 in its ar header.

cpack writes each member's mode as the member's file had it on disk, which follows the umask of
whoever made the package (0644 for root, 0664 for a user with a group of their own), so that two
builds of one commit would differ in these bytes alone. dpkg reads no member's mode.

Usage: member_modes.py PACKAGE.deb
"""

import pathlib
import sys

MAGIC = b"!<arch>\n"
HEADER = 60  # name 16, time 12, owner 6, group 6, mode 8, size 10, end b"`\n"
MODE = slice(40, 48)
SIZE = slice(48, 58)


def main():
    path = pathlib.Path(sys.argv[1])
    data = bytearray(path.read_bytes())
    if not data.startswith(MAGIC):
        sys.exit(f"{path}: not an ar archive")
    at = len(MAGIC)
    while at < len(data):
        header = data[at:at + HEADER]
        if len(header) != HEADER or header[58:60] != b"`\n":
            sys.exit(f"{path}: a member header at {at} is damaged")
        header[MODE] = b"100644".ljust(8)
        data[at:at + HEADER] = header
        size = int(header[SIZE])
        at += HEADER + size + (size & 1)
    path.write_bytes(data)


if __name__ == "__main__":
    main()
