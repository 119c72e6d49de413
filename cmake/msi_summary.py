#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Sets the package code and the two time stamps in the summary of a Windows installer, in place.

Usage: msi_summary.py --msi FILE.msi --package-code GUID --epoch SECONDS

wixl gives every installer it writes a new random package code and the time it ran, so that no two
runs give the same bytes. This script writes the given code and time over them, in the compound
file's summary stream, without moving anything else. The code must have the length of the one it
replaces, as every GUID in braces has.
"""

import argparse
import pathlib
import struct

SUMMARY = "\x05SummaryInformation"
FREE, END_OF_CHAIN = 0xFFFFFFFF, 0xFFFFFFFE
VT_LPSTR, VT_FILETIME = 30, 64
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
# FILETIME counts 100 ns steps from 1601-01-01; Unix time seconds from 1970-01-01.
FILETIME_AT_UNIX_EPOCH = 11644473600 * 10_000_000


class CompoundFile:
    """The parts of a compound file (the container of an .msi) that lead to a stream's bytes."""

    def __init__(self, data: bytearray):
        if data[:8] != bytes.fromhex("d0cf11e0a1b11ae1"):
            raise SystemExit("not a compound file")
        self.data = data
        self.sector_size = 1 << struct.unpack_from("<H", data, 0x1E)[0]
        self.mini_size = 1 << struct.unpack_from("<H", data, 0x20)[0]
        (self.cutoff, mini_fat_start, _, difat_start, difat_count) = struct.unpack_from("<5I", data, 0x38)
        directory_start = struct.unpack_from("<I", data, 0x30)[0]

        fat_sectors = [s for s in struct.unpack_from("<109I", data, 0x4C) if s != FREE]
        per_sector = self.sector_size // 4
        for _ in range(difat_count):
            entries = struct.unpack_from(f"<{per_sector}I", data, self.offset(difat_start))
            fat_sectors += [s for s in entries[:-1] if s != FREE]
            difat_start = entries[-1]
        self.fat = [n for s in fat_sectors
                    for n in struct.unpack_from(f"<{per_sector}I", data, self.offset(s))]
        self.mini_fat = [n for s in self.chain(mini_fat_start, self.fat)
                         for n in struct.unpack_from(f"<{per_sector}I", data, self.offset(s))]

        self.entries = {}
        for sector in self.chain(directory_start, self.fat):
            for at in range(self.offset(sector), self.offset(sector) + self.sector_size, 128):
                length = struct.unpack_from("<H", data, at + 64)[0]
                name = data[at:at + max(length - 2, 0)].decode("utf-16-le")
                start, size = struct.unpack_from("<IQ", data, at + 116)
                if data[at + 66]:  # not an unused entry
                    self.entries.setdefault(name, (start, size & 0xFFFFFFFF, data[at + 66]))
        root_start, _, _ = next(e for e in self.entries.values() if e[2] == 5)
        self.mini_stream = [b for s in self.chain(root_start, self.fat)
                            for b in range(self.offset(s), self.offset(s) + self.sector_size)]

    def offset(self, sector: int) -> int:
        return (sector + 1) * self.sector_size

    @staticmethod
    def chain(start: int, table: list):
        seen = set()
        while start != END_OF_CHAIN:
            if start in seen or start >= len(table):
                raise SystemExit("a broken sector chain")
            seen.add(start)
            yield start
            start = table[start]

    def stream_offsets(self, name: str) -> list:
        """The file offset of each byte of a stream, in order."""
        start, size, _ = self.entries[name]
        if size < self.cutoff:
            places = [self.mini_stream[m * self.mini_size + i]
                      for m in self.chain(start, self.mini_fat) for i in range(self.mini_size)]
        else:
            places = [b for s in self.chain(start, self.fat)
                      for b in range(self.offset(s), self.offset(s) + self.sector_size)]
        return places[:size]


def rewrite(summary: bytearray, package_code: str, epoch: int):
    """Writes the code and the time over the summary's values."""
    (section,) = struct.unpack_from("<I", summary, 28 + 16)
    count = struct.unpack_from("<I", summary, section + 4)[0]
    found = set()
    for i in range(count):
        pid, at = struct.unpack_from("<II", summary, section + 8 + 8 * i)
        at += section
        kind = struct.unpack_from("<I", summary, at)[0]
        if pid == PID_REVNUMBER and kind == VT_LPSTR:
            length = struct.unpack_from("<I", summary, at + 4)[0]
            code = package_code.encode("ascii") + b"\0"
            if len(code) != length:
                raise SystemExit(f"the package code must be {length - 1} characters: {package_code}")
            summary[at + 8:at + 8 + length] = code
            found.add(pid)
        elif pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM) and kind == VT_FILETIME:
            struct.pack_into("<Q", summary, at + 4, FILETIME_AT_UNIX_EPOCH + epoch * 10_000_000)
            found.add(pid)
    missing = {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM} - found
    if missing:
        raise SystemExit(f"the summary holds no property {sorted(missing)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--msi", required=True, type=pathlib.Path)
    parser.add_argument("--package-code", required=True)
    parser.add_argument("--epoch", required=True, type=int)
    options = parser.parse_args()

    data = bytearray(options.msi.read_bytes())
    container = CompoundFile(data)
    places = container.stream_offsets(SUMMARY)
    summary = bytearray(data[p] for p in places)
    rewrite(summary, "{" + options.package_code.strip("{}").upper() + "}", options.epoch)
    for place, byte in zip(places, summary):
        data[place] = byte
    options.msi.write_bytes(data)


if __name__ == "__main__":
    main()
