#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Checks the headers, imports, version resource and manifest of the Windows executable.

Usage: test_windows_executable.py --executable PATH --strip PATH --license FILE --name NAME
                                  --version X.Y.Z --description TEXT

It must be a 64-bit console program that needs no DLL beyond the system's own, carries no link
time, shows the product's name, version, description, company and copyright in its properties,
and carries a manifest that runs it as its invoker on Windows 7 to 11 with the system's ANSI code
page. Each check holds for the executable as built and as stripped for installing.

The PE file is read with pefile, Debian's python3-pefile, which Debian's own /usr/bin/python3
imports.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True  # importing the helper writes nothing into the sources
from command_line import parser_requiring  # noqa: E402

try:
    import pefile
except ImportError:
    sys.exit(f"{sys.executable} cannot import pefile: install python3-pefile and run this with "
             "Debian's /usr/bin/python3")

OPTIONS = argparse.Namespace()
TIMEOUT = 60

COMPANY = "The Korvalen developers"
MANIFEST_ID = 1  # the manifest that the loader reads when it starts a process
ASSEMBLY = "{urn:schemas-microsoft-com:asm.v1}"
SECURITY = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
# The identifiers by which Windows knows the systems a program was made for.
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}


def resource(pe, kind: int, name: int) -> bytes:
    """The bytes of one resource, in whatever language it is."""
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        raise AssertionError("no resources")
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == kind:
            for named in entry.directory.entries:
                if named.id == name:
                    data = named.directory.entries[0].data.struct
                    return pe.get_data(data.OffsetToData, data.Size)
    raise AssertionError(f"no resource {pefile.RESOURCE_TYPE.get(kind, kind)} {name}")


class WindowsExecutable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        built = pathlib.Path(OPTIONS.executable)
        stripped = pathlib.Path(cls.folder.name) / built.name
        # strip writes the time it runs into the header unless told the moment to write.
        subprocess.run([OPTIONS.strip, "-o", str(stripped), str(built)], check=True, timeout=TIMEOUT,
                       env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
        cls.executables = {"built": pefile.PE(str(built)), "stripped": pefile.PE(str(stripped))}

    @classmethod
    def tearDownClass(cls):
        for pe in cls.executables.values():
            pe.close()
        cls.folder.cleanup()

    def test_a_64_bit_console_program(self):
        for kind, pe in self.executables.items():
            with self.subTest(executable=kind):
                header = (pe.FILE_HEADER.Machine, pe.OPTIONAL_HEADER.Magic, pe.OPTIONAL_HEADER.Subsystem)
                self.assertEqual(header, (pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"],
                                          pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS,
                                          pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"]))

    def test_imports_only_the_system_s_own_dlls(self):
        for kind, pe in self.executables.items():
            with self.subTest(executable=kind):
                dlls = sorted(entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT)
                self.assertEqual(dlls, ["kernel32.dll", "msvcrt.dll"])

    def test_no_link_time(self):
        for kind, pe in self.executables.items():
            with self.subTest(executable=kind):
                self.assertEqual(pe.FILE_HEADER.TimeDateStamp, 0)

    def test_stripped_has_no_symbols_or_debugging_sections(self):
        pe = self.executables["stripped"]
        self.assertEqual((pe.FILE_HEADER.PointerToSymbolTable, pe.FILE_HEADER.NumberOfSymbols), (0, 0))
        self.assertEqual([s.Name.rstrip(b"\0") for s in pe.sections if s.Name.startswith(b".debug")], [])

    def test_version_resource(self):
        copyright_line = next(line for line in pathlib.Path(OPTIONS.license).read_text().splitlines()
                              if line.startswith("Copyright "))
        major, minor, patch = (int(n) for n in OPTIONS.version.split("."))
        number = ((major << 16) | minor, patch << 16)
        for kind, pe in self.executables.items():
            with self.subTest(executable=kind):
                fixed = pe.VS_FIXEDFILEINFO[0]
                self.assertEqual(fixed.Signature, 0xFEEF04BD)
                self.assertEqual(((fixed.FileVersionMS, fixed.FileVersionLS),
                                  (fixed.ProductVersionMS, fixed.ProductVersionLS)), (number, number))
                strings = {}
                for info in pe.FileInfo[0]:
                    for table in getattr(info, "StringTable", []):
                        strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
                wanted = {"ProductName": OPTIONS.name, "ProductVersion": OPTIONS.version,
                          "FileVersion": OPTIONS.version, "FileDescription": OPTIONS.description,
                          "CompanyName": COMPANY, "LegalCopyright": copyright_line,
                          "OriginalFilename": "korvalen.exe"}
                self.assertEqual({k: strings.get(k) for k in wanted}, wanted)

    def test_manifest(self):
        for kind, pe in self.executables.items():
            with self.subTest(executable=kind):
                text = resource(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"], MANIFEST_ID)
                manifest = ElementTree.fromstring(text)
                self.assertEqual(manifest.tag, f"{ASSEMBLY}assembly")
                identity = manifest.find(f"{ASSEMBLY}assemblyIdentity")
                self.assertEqual((identity.get("version"), identity.get("processorArchitecture")),
                                 (f"{OPTIONS.version}.0", "amd64"))

                levels = [(e.get("level"), e.get("uiAccess"))
                          for e in manifest.iter(f"{SECURITY}requestedExecutionLevel")]
                self.assertEqual(levels, [("asInvoker", "false")])

                systems = [e.get("Id") for e in manifest.iter(f"{COMPATIBILITY}supportedOS")]
                self.assertEqual(sorted(systems), sorted(SUPPORTED_OS),
                                 [SUPPORTED_OS.get(s, s) for s in systems])

                # Arguments arrive in the ANSI code page: no code page, nor any other setting.
                settings = [e.tag for e in manifest.iter()
                            if "windowsSettings" in e.tag or "activeCodePage" in e.tag]
                self.assertEqual(settings, [])


def main():
    global OPTIONS
    parser = parser_requiring("--executable", "--strip", "--license", "--name", "--version", "--description")
    OPTIONS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
