# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""The members of an ar archive, the outer format of a .deb, read without dpkg's tools so that a
test sees each member's own time stamp."""


def ar_members(data: bytes):
    """The members of an ar archive (a .deb): [(name, time, bytes)]."""
    if not data.startswith(b"!<arch>\n"):
        raise ValueError("not an ar archive")
    members, at = [], 8
    while at < len(data):
        header = data[at:at + 60]
        name, time, size = header[:16].decode().strip(), int(header[16:28]), int(header[48:58])
        members.append((name, time, data[at + 60:at + 60 + size]))
        at += 60 + size + (size & 1)
    return members
