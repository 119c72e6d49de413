#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the packages of a build with CPack and checks what is in each of them.

Usage: test_packages.py --cpack PATH --config CPackConfig.cmake --system Linux|Windows
                        --processor PROCESSOR --version VERSION --executable PATH

Each package must hold the built executable, byte for byte and with its run bit, and on Linux the
manual page; nothing else but folders.
"""

import argparse
import gzip
import io
import pathlib
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

OPTIONS = argparse.Namespace()

# What each system's packages are called, and where the executable and the manual page go in them.
LAYOUT = {
    "Linux": {
        "packages": ("korvalen-{version}-linux-{processor}.tar.gz", "korvalen_{version}_amd64.deb"),
        "executable": "bin/korvalen",
        "manual": "share/man/man1/korvalen.1.gz",
    },
    "Windows": {
        "packages": ("korvalen-{version}-windows-{processor}.zip",),
        "executable": "bin/korvalen.exe",
        "manual": None,
    },
}


def ar_members(data: bytes):
    """The members of an ar archive, the container of a .deb: {name: bytes}."""
    if not data.startswith(b"!<arch>\n"):
        raise ValueError("not an ar archive")
    members, at = {}, 8
    while at < len(data):
        header = data[at:at + 60]
        name = header[:16].decode().strip().rstrip("/")
        size = int(header[48:58].decode())
        members[name] = data[at + 60:at + 60 + size]
        at += 60 + size + (size & 1)
    return members


def tar_files(data: bytes, strip: str = ""):
    """The regular files of a compressed tar archive: {path: (mode, bytes)}, folders left out."""
    files = {}
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:*") as archive:
        for entry in archive:
            if entry.isdir():
                continue
            path = entry.name.removeprefix("./").removeprefix(strip)
            content = archive.extractfile(entry).read() if entry.isfile() else None
            files[path] = (entry.mode, content)
    return files


def zip_files(path: pathlib.Path, strip: str):
    """The files of a zip archive, as tar_files gives them, with the Unix mode stored beside each."""
    files = {}
    with zipfile.ZipFile(path) as archive:
        for entry in archive.infolist():
            if entry.is_dir():
                continue
            files[entry.filename.removeprefix(strip)] = (entry.external_attr >> 16, archive.read(entry))
    return files


class Packages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.made = pathlib.Path(cls.folder.name)
        subprocess.run([OPTIONS.cpack, "--config", OPTIONS.config, "-B", str(cls.made)],
                       check=True, stdout=subprocess.DEVNULL)
        cls.layout = LAYOUT[OPTIONS.system]
        cls.executable = pathlib.Path(OPTIONS.executable).read_bytes()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def names(cls):
        """The packages this build must make. A .deb is made only for the build machine's own
        architecture: a cross build for another one has not that architecture's libraries."""
        names = [n.format(version=OPTIONS.version, processor=OPTIONS.processor)
                 for n in cls.layout["packages"]]
        return [n for n in names if not n.endswith(".deb") or OPTIONS.processor == "x86_64"]

    def expected_files(self):
        wanted = [self.layout["executable"]]
        if self.layout["manual"]:
            wanted.append(self.layout["manual"])
        return sorted(wanted)

    def check_files(self, files):
        self.assertEqual(sorted(files), self.expected_files())
        mode, content = files[self.layout["executable"]]
        self.assertEqual(mode & 0o111, 0o111, f"run bits of {oct(mode)}")
        self.assertTrue(content == self.executable, "the packaged executable is not the one built")
        if self.layout["manual"]:
            mode, content = files[self.layout["manual"]]
            self.assertEqual(mode & 0o111, 0, f"a manual page with run bits: {oct(mode)}")
            self.assertIn(b"\n.TH KORVALEN 1 ", gzip.decompress(content))

    def test_every_package_is_made(self):
        made = sorted(p.name for p in self.made.iterdir() if p.is_file())
        self.assertEqual(made, sorted(self.names()))

    def test_contents(self):
        for name in self.names():
            path = self.made / name
            with self.subTest(package=path.name):
                if path.name.endswith(".tar.gz"):
                    self.check_files(tar_files(path.read_bytes(), path.name.removesuffix(".tar.gz") + "/"))
                elif path.name.endswith(".zip"):
                    self.check_files(zip_files(path, path.name.removesuffix(".zip") + "/"))
                elif path.name.endswith(".deb"):
                    members = ar_members(path.read_bytes())
                    self.assertEqual(members["debian-binary"], b"2.0\n")
                    data = next(v for k, v in members.items() if k.startswith("data.tar"))
                    self.check_files(tar_files(data, "usr/"))
                    control = tar_files(next(v for k, v in members.items() if k.startswith("control.tar")))
                    fields = dict(line.split(": ", 1) for line in
                                  control["control"][1].decode().splitlines() if ": " in line)
                    self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"]),
                                     ("korvalen", OPTIONS.version, "amd64"))
                else:
                    self.fail(f"no check for {path.name}")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    for option in ("--cpack", "--config", "--system", "--processor", "--version", "--executable"):
        parser.add_argument(option, required=True)
    OPTIONS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
