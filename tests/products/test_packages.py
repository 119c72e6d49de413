#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the packages of a build with CPack and checks what is in each of them.

Usage: test_packages.py --cpack PATH --config CPackConfig.cmake --system Linux|Windows
                        --version VERSION --executable PATH --source FOLDER --epoch SECONDS
                        [--strip PATH]

Each package must hold the built executable, byte for byte and with its run bit (with --strip, as
that strip program leaves it), on Linux the manual page, on Windows the read-me and the licence
with CRLF line ends; nothing else but folders. A .zip's entries carry the build's moment, SECONDS.
"""

import argparse
import datetime
import gzip
import io
import os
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
        "packages": ("korvalen-{version}-linux-x86_64.tar.gz", "korvalen_{version}_amd64.deb"),
        "executable": "bin/korvalen",
        "manual": "share/man/man1/korvalen.1.gz",
    },
    "Windows": {
        "packages": ("korvalen-{version}-windows-x86_64.zip", "korvalen-{version}-windows-x86_64.msi"),
        "executable": "korvalen.exe",
        "manual": None,
        # Beside the executable, made from the sources with CRLF line ends: {package path: source}.
        "texts": {"README.txt": "README.md", "LICENSE.txt": "LICENSE"},
    },
}
TIMEOUT = 60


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
    """The files of a zip archive, as tar_files gives them, with the Unix mode stored beside each;
    and the set of time stamps its entries carry."""
    files, times = {}, set()
    with zipfile.ZipFile(path) as archive:
        for entry in archive.infolist():
            times.add(entry.date_time)
            if entry.is_dir():
                continue
            files[entry.filename.removeprefix(strip)] = (entry.external_attr >> 16, archive.read(entry))
    return files, times


def msi_files(path: pathlib.Path):
    """The files that a Windows installer installs, by their path in the program's folder, with no
    mode (an installer stores none)."""
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["msiextract", "--directory", folder, str(path)], check=True, timeout=TIMEOUT,
                       stdout=subprocess.DEVNULL)
        top = pathlib.Path(folder) / "Korvalen"
        return {p.relative_to(top).as_posix(): (None, p.read_bytes()) for p in top.rglob("*") if p.is_file()}


class Packages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.made = pathlib.Path(cls.folder.name)
        subprocess.run([OPTIONS.cpack, "--config", OPTIONS.config, "-B", str(cls.made)],
                       check=True, stdout=subprocess.DEVNULL)
        cls.layout = LAYOUT[OPTIONS.system]
        built = pathlib.Path(OPTIONS.executable)
        if OPTIONS.strip:
            # strip writes the time it runs into a Windows executable's header unless it is told
            # the moment to write: zero, as the linker leaves it.
            stripped = cls.made / ("stripped-" + built.name)
            subprocess.run([OPTIONS.strip, "-o", str(stripped), str(built)], check=True, timeout=TIMEOUT,
                           env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
            cls.executable = stripped.read_bytes()
            stripped.unlink()
        else:
            cls.executable = built.read_bytes()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def package(self, name):
        return self.made / name.format(version=OPTIONS.version)

    def expected_files(self):
        wanted = [self.layout["executable"], *self.layout.get("texts", {})]
        if self.layout["manual"]:
            wanted.append(self.layout["manual"])
        return sorted(wanted)

    def check_files(self, files):
        self.assertEqual(sorted(files), self.expected_files())
        mode, content = files[self.layout["executable"]]
        if mode is not None:
            self.assertEqual(mode & 0o111, 0o111, f"run bits of {oct(mode)}")
        self.assertTrue(content == self.executable,
                        "the packaged executable is not the one built (and stripped, with --strip)")
        for text, source in self.layout.get("texts", {}).items():
            mode, content = files[text]
            if mode is not None:
                self.assertEqual(mode & 0o111, 0, f"{text} with run bits: {oct(mode)}")
            lines = (pathlib.Path(OPTIONS.source) / source).read_bytes().split(b"\n")
            self.assertEqual(content, b"\r\n".join(lines), f"{text} is not {source} with CRLF line ends")
        if self.layout["manual"]:
            mode, content = files[self.layout["manual"]]
            self.assertEqual(mode & 0o111, 0, f"a manual page with run bits: {oct(mode)}")
            self.assertIn(b"\n.TH KORVALEN 1 ", gzip.decompress(content))

    def test_every_package_is_made(self):
        made = sorted(p.name for p in self.made.iterdir() if p.is_file())
        self.assertEqual(made, sorted(n.format(version=OPTIONS.version) for n in self.layout["packages"]))

    def test_contents(self):
        for name in self.layout["packages"]:
            path = self.package(name)
            with self.subTest(package=path.name):
                if path.name.endswith(".tar.gz"):
                    self.check_files(tar_files(path.read_bytes(), path.name.removesuffix(".tar.gz") + "/"))
                elif path.name.endswith(".zip"):
                    files, times = zip_files(path, path.name.removesuffix(".zip") + "/")
                    self.check_files(files)
                    # A zip entry's time has two-second steps and begins in 1980.
                    moment = datetime.datetime.fromtimestamp(OPTIONS.epoch, datetime.timezone.utc)
                    moment = max(moment.timetuple()[:5] + (moment.second & ~1,), (1980, 1, 1, 0, 0, 0))
                    self.assertEqual(times, {moment})
                elif path.name.endswith(".msi"):
                    self.check_files(msi_files(path))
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
    for option in ("--cpack", "--config", "--system", "--version", "--executable", "--source"):
        parser.add_argument(option, required=True)
    parser.add_argument("--epoch", required=True, type=int)
    parser.add_argument("--strip")
    OPTIONS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
