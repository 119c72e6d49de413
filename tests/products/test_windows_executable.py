#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the headers, imports and version resource of the Windows executable.

Usage: test_windows_executable.py --executable PATH --name NAME --version X.Y.Z --description TEXT

It must be a 64-bit console program that needs no DLL beyond the system's own, carries no link
time, and shows the product's name, version and description in its properties.
"""

import argparse
import pathlib
import struct
import sys
import unittest

OPTIONS = argparse.Namespace()

MACHINE_X86_64 = 0x8664
PE32_PLUS = 0x20B
SUBSYSTEM_CONSOLE = 3
IMPORT_DIRECTORY, RESOURCE_DIRECTORY = 1, 2
RESOURCE_VERSION = 16
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD


class PortableExecutable:
    """The few parts of a PE file that the checks read."""

    def __init__(self, data: bytes):
        self.data = data
        header = struct.unpack_from("<I", data, 0x3C)[0]
        if data[header:header + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        self.machine, sections, self.time_stamp = struct.unpack_from("<HHI", data, header + 4)
        optional_size = struct.unpack_from("<H", data, header + 20)[0]
        optional = header + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        count = struct.unpack_from("<I", data, optional + 108)[0]
        self.directories = [struct.unpack_from("<II", data, optional + 112 + 8 * i) for i in range(count)]
        table = optional + optional_size
        self.sections = []
        for i in range(sections):
            size, address, raw_size, raw_at = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((address, max(size, raw_size), raw_at))

    def at(self, address: int) -> int:
        """The file offset of a relative virtual address."""
        for start, size, raw_at in self.sections:
            if start <= address < start + size:
                return raw_at + address - start
        raise ValueError(f"address {address:#x} is in no section")

    def text(self, address: int) -> str:
        at = self.at(address)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def imported_dlls(self):
        names, at = [], self.at(self.directories[IMPORT_DIRECTORY][0])
        while True:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, at)
            if not (lookup or name or thunks):
                return names
            names.append(self.text(name))
            at += 20

    def version_resource(self) -> bytes:
        """The first version resource, whatever its name and language."""
        if not self.directories[RESOURCE_DIRECTORY][0]:
            raise ValueError("no resources")
        base = self.at(self.directories[RESOURCE_DIRECTORY][0])

        def entries(table):
            named, numbered = struct.unpack_from("<HH", self.data, base + table + 12)
            for i in range(named + numbered):
                yield struct.unpack_from("<II", self.data, base + table + 16 + 8 * i)

        subdirectory = 0x80000000
        for kind, target in entries(0):
            if kind == RESOURCE_VERSION:
                name = next(entries(target & ~subdirectory))[1] & ~subdirectory
                language = next(entries(name))[1]
                address, size = struct.unpack_from("<II", self.data, base + language)
                return self.data[self.at(address):self.at(address) + size]
        raise ValueError("no version resource")


def version_blocks(data: bytes, at: int = 0):
    """Reads one block of a version resource: (key, value bytes, children, length)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + 6
    while data[end:end + 2] != b"\0\0":
        end += 2
    key = data[at + 6:end].decode("utf-16-le")
    value_at = (end + 2 + 3) & ~3
    value_size = value_length * 2 if kind == 1 else value_length
    value = data[value_at:value_at + value_size]
    children, child = [], (value_at + value_size + 3) & ~3
    while child < at + length:
        block = version_blocks(data, child)
        children.append(block)
        child = (child + block[3] + 3) & ~3
    return key, value, children, length


class WindowsExecutable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = PortableExecutable(pathlib.Path(OPTIONS.executable).read_bytes())

    def test_a_64_bit_console_program(self):
        self.assertEqual((self.pe.machine, self.pe.magic, self.pe.subsystem),
                         (MACHINE_X86_64, PE32_PLUS, SUBSYSTEM_CONSOLE))

    def test_imports_only_the_system_s_own_dlls(self):
        self.assertEqual(sorted(n.lower() for n in self.pe.imported_dlls()), ["kernel32.dll", "msvcrt.dll"])

    def test_no_link_time(self):
        self.assertEqual(self.pe.time_stamp, 0)

    def test_version_resource(self):
        key, fixed, children, _ = version_blocks(self.pe.version_resource())
        self.assertEqual(key, "VS_VERSION_INFO")
        signature, _, file_high, file_low, product_high, product_low = struct.unpack_from("<6I", fixed)
        self.assertEqual(signature, FIXED_FILE_INFO_SIGNATURE)
        major, minor, patch = (int(n) for n in OPTIONS.version.split("."))
        number = ((major << 16) | minor, patch << 16)
        self.assertEqual(((file_high, file_low), (product_high, product_low)), (number, number))

        strings = {}
        for child_key, _, tables, _ in children:
            if child_key == "StringFileInfo":
                for _, _, pairs, _ in tables:
                    for name, value, _, _ in pairs:
                        strings[name] = value.decode("utf-16-le").rstrip("\0")
        self.assertEqual({k: strings.get(k) for k in ("ProductName", "ProductVersion", "FileVersion",
                                                      "FileDescription")},
                         {"ProductName": OPTIONS.name, "ProductVersion": OPTIONS.version,
                          "FileVersion": OPTIONS.version, "FileDescription": OPTIONS.description})


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    for option in ("--executable", "--name", "--version", "--description"):
        parser.add_argument(option, required=True)
    OPTIONS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
