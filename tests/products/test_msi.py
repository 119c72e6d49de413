#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Installs the Windows installer under Wine, runs what it installed, and uninstalls it again.

Usage: test_msi.py --cpack PATH --config CPackConfig.cmake --version VERSION --wine LOADER

Makes the packages with CPack, then, in the Wine prefix that WINEPREFIX names (with its wineserver
already running): msiexec /i ... /qn must put korvalen.exe, README.txt and LICENSE.txt, the same
files as the .zip, into C:\\Program Files\\Korvalen with an uninstall entry that names the product,
its version and its publisher; the installed program must write the notice; msiexec /x ... /qn
must leave no file, folder or registry key of it behind.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest
import zipfile

OPTIONS = argparse.Namespace()
TIMEOUT = 120

NOTICE = (b"\r\nCette application n'est pas encore disponible !\r\n"
          b"This application is not yet available !\r\n\r\n")
PUBLISHER = "The Korvalen developers"
INSTALLED = "C:\\Program Files\\Korvalen"
UNINSTALL = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
# Where Windows Installer keeps what it knows of an installed product, beside the uninstall entry.
INSTALLER_KEYS = (UNINSTALL, "HKLM\\Software\\Classes\\Installer\\Products",
                  "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18"
                  "\\Products")
# msiexec's status when it has nothing to remove.
UNKNOWN_PRODUCT = 1605


def windows_path(path: pathlib.Path) -> str:
    """The path by which a Windows program under Wine reaches a file of this machine."""
    return "Z:" + str(path.resolve()).replace("/", "\\")


def wine(*arguments, check=True):
    """Runs a Windows program under Wine: (stdout, stderr, status).

    Its output goes to files, not pipes: msiexec starts Wine's installer service, which keeps the
    standard output and error it inherited open long after msiexec has ended, and a reader of a
    pipe would wait for it."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        status = subprocess.run([OPTIONS.wine, *arguments], stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                timeout=TIMEOUT).returncode
        out.seek(0)
        err.seek(0)
        result = out.read(), err.read(), status
    if check and status != 0:
        raise AssertionError(f"{' '.join(arguments)} ended with {status}: "
                             f"{result[0].decode(errors='replace')}{result[1].decode(errors='replace')}")
    return result


def registry_values(key: str):
    """The values of a registry key, {name: data}; None if the key does not exist."""
    out, _, status = wine("reg", "query", key, check=False)
    if status != 0:
        return None
    values = {}
    for line in out.decode(errors="replace").splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) == 3 else ""
    return values


def subkeys(key: str):
    """The names of a registry key's subkeys; none if the key does not exist."""
    out, _, status = wine("reg", "query", key, check=False)
    if status != 0:
        return []
    prefix = key.lower() + "\\"
    return sorted(line.strip()[len(prefix):] for line in out.decode(errors="replace").splitlines()
                  if line.strip().lower().startswith(prefix))


class Installer(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        prefix = os.environ.get("WINEPREFIX")
        if not prefix or not pathlib.Path(prefix, "drive_c").is_dir():
            raise AssertionError(f"no Wine prefix to install into: WINEPREFIX={prefix!r}")
        cls.drive = pathlib.Path(prefix, "drive_c")
        cls.folder = tempfile.TemporaryDirectory()
        made = pathlib.Path(cls.folder.name)
        subprocess.run([OPTIONS.cpack, "--config", OPTIONS.config, "-B", str(made)], check=True,
                       stdout=subprocess.DEVNULL, timeout=TIMEOUT)
        name = f"korvalen-{OPTIONS.version}-windows-x86_64"
        cls.msi = made / f"{name}.msi"
        with zipfile.ZipFile(made / f"{name}.zip") as archive:
            cls.packaged = {entry.filename.removeprefix(f"{name}/"): archive.read(entry)
                            for entry in archive.infolist() if not entry.is_dir()}
        out = subprocess.run(["msiinfo", "export", str(cls.msi), "Property"], check=True,
                             capture_output=True, timeout=TIMEOUT).stdout.decode()
        properties = dict(line.split("\t", 1) for line in out.splitlines() if "\t" in line)
        cls.product_code = properties["ProductCode"]
        # A run that stopped half way may have left it installed.
        _, _, status = wine("msiexec", "/x", windows_path(cls.msi), "/qn", check=False)
        if status not in (0, UNKNOWN_PRODUCT):
            raise AssertionError(f"msiexec /x of a left-over installation ended with {status}")

    @classmethod
    def tearDownClass(cls):
        wine("msiexec", "/x", windows_path(cls.msi), "/qn", check=False)
        cls.folder.cleanup()

    def traces(self):
        """What an installation could leave behind: the files under Program Files and in
        Windows Installer's cache, and the subkeys of the keys it registers products under. The
        first installation in a prefix may create the cache folder and those keys, empty: they
        belong to Windows Installer, not to the product."""
        files = {}
        for top in (self.drive / "Program Files", self.drive / "windows" / "Installer"):
            files[top.name] = sorted(str(p.relative_to(top)) for p in top.rglob("*")) if top.exists() else []
        return files, {key: subkeys(key) for key in INSTALLER_KEYS}

    def test_install_run_uninstall(self):
        before = self.traces()
        folder = self.drive / "Program Files" / "Korvalen"
        self.assertFalse(folder.exists(), f"{folder} is there before the installation")

        wine("msiexec", "/i", windows_path(self.msi), "/qn")
        installed = {p.name: p.read_bytes() for p in folder.iterdir()} if folder.is_dir() else {}
        self.assertEqual(sorted(installed), sorted(self.packaged), f"what {INSTALLED} holds")
        for name, content in installed.items():
            self.assertTrue(content == self.packaged[name], f"the installed {name} is not the packaged one")

        entry = registry_values(f"{UNINSTALL}\\{self.product_code}")
        self.assertIsNotNone(entry, f"no uninstall entry {self.product_code}")
        wanted = {"DisplayName": "Korvalen", "DisplayVersion": OPTIONS.version, "Publisher": PUBLISHER}
        self.assertEqual({k: entry.get(k) for k in wanted}, wanted)
        self.assertIn(f"/X{self.product_code}".lower(), entry.get("UninstallString", "").lower())

        self.assertEqual(wine(f"{INSTALLED}\\korvalen.exe", check=False), (NOTICE, b"", 0))

        wine("msiexec", "/x", windows_path(self.msi), "/qn")
        self.assertEqual(self.traces(), before, "what the uninstallation left behind")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    for option in ("--cpack", "--config", "--version", "--wine"):
        parser.add_argument(option, required=True)
    OPTIONS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
