#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Installs the Windows installer under Wine, runs what it installed, and uninstalls it again.

Usage: test_msi.py --packages FOLDER --cpack PATH --config CPackConfig.cmake --version VERSION
                   --wine LOADER

FOLDER holds the packages as the build's package step leaves them. In the Wine prefix that
WINEPREFIX names (with its wineserver already running): msiexec /i ... /qn must put the same files
as the .zip into C:\\Program Files\\Korvalen, none of them a program but korvalen.exe, with an
uninstall entry that names the product, its version and its publisher, and put that folder first on
the system's PATH, so that a new `cmd /c korvalen` runs it; msiexec /x ... /qn must leave no file,
folder or registry key of it behind, and PATH as it was, byte for byte. An installer of a later
version, made with CPack from the same build, must replace the earlier one, leaving the folder on
PATH once.
"""

import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest
import uuid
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
# Where the system's environment variables are, PATH among them.
ENVIRONMENT = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment"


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


def exported_value(key: str, name: str) -> str:
    """A registry value as `reg export` writes it, its type and every byte of its data: the lines of
    its entry in the exported file; None if the key has no such value."""
    with tempfile.TemporaryDirectory() as folder:
        exported = pathlib.Path(folder) / "key.reg"
        wine("reg", "export", key, windows_path(exported), "/y")
        text = exported.read_bytes().decode("utf-16").replace("\r\n", "\n")
    match = re.search(rf'^"{re.escape(name)}"=(?:.*\\\n)*.*$', text,
                      re.IGNORECASE | re.MULTILINE)
    return match.group(0) if match else None


def command_line(*arguments):
    """What a new command prompt does with a command line: (stdout, stderr, status)."""
    return wine("cmd", "/c", *arguments, check=False)


def subkeys(key: str):
    """The names of a registry key's subkeys; none if the key does not exist."""
    out, _, status = wine("reg", "query", key, check=False)
    if status != 0:
        return []
    # reg query names each subkey in full, with the root key's long name.
    prefix = re.sub(r"^HKLM\\", r"HKEY_LOCAL_MACHINE\\", key).lower() + "\\"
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
        made = pathlib.Path(OPTIONS.packages)
        name = f"korvalen-{OPTIONS.version}-windows-x86_64"
        cls.msi = made / f"{name}.msi"
        with zipfile.ZipFile(made / f"{name}.zip") as archive:
            cls.packaged = {entry.filename.removeprefix(f"{name}/"): archive.read(entry)
                            for entry in archive.infolist() if not entry.is_dir()}
        properties = cls.properties(cls.msi)
        cls.product_code = properties["ProductCode"]

        # The installer of a later version: the same build's, under the version after this one,
        # with the product and package codes that the build would give that version.
        numbers = OPTIONS.version.split(".")
        cls.later_version = ".".join(numbers[:-1] + [str(int(numbers[-1]) + 1)])
        upgrade = uuid.UUID(properties["UpgradeCode"])
        later_name = f"korvalen-{cls.later_version}-windows-x86_64"
        later_codes = {"PRODUCT": uuid.uuid5(upgrade, f"product {cls.later_version}"),
                       "PACKAGE": uuid.uuid5(upgrade, f"package {cls.later_version} test")}
        later = pathlib.Path(cls.folder.name) / "later"
        subprocess.run([OPTIONS.cpack, "--config", OPTIONS.config, "-B", str(later / "cpack"),
                        "-D", f"CPACK_KORVALEN_PUBLISH={later}",
                        "-D", f"CPACK_KORVALEN_VERSION={cls.later_version}",
                        "-D", f"CPACK_PACKAGE_FILE_NAME={later_name}",
                        *(part for kind, code in later_codes.items()
                          for part in ("-D", f"CPACK_KORVALEN_{kind}_CODE={str(code).upper()}"))],
                       check=True, stdout=subprocess.DEVNULL, timeout=TIMEOUT)
        cls.later_msi = later / f"{later_name}.msi"
        later_properties = cls.properties(cls.later_msi)
        cls.later_product_code = later_properties["ProductCode"]
        made = (later_properties["ProductVersion"], cls.later_product_code.strip("{}"))
        if made != (cls.later_version, str(later_codes["PRODUCT"]).upper()):
            raise AssertionError(f"the later installer has the version and product code {made}")

        # A run that stopped half way may have left either installed.
        for msi in (cls.later_msi, cls.msi):
            _, _, status = wine("msiexec", "/x", windows_path(msi), "/qn", check=False)
            if status not in (0, UNKNOWN_PRODUCT):
                raise AssertionError(f"msiexec /x of a left-over installation ended with {status}")

    @staticmethod
    def properties(msi: pathlib.Path):
        out = subprocess.run(["msiinfo", "export", str(msi), "Property"], check=True,
                             capture_output=True, timeout=TIMEOUT).stdout.decode()
        return dict(line.split("\t", 1) for line in out.splitlines() if "\t" in line)

    @classmethod
    def tearDownClass(cls):
        for msi in (cls.later_msi, cls.msi):
            wine("msiexec", "/x", windows_path(msi), "/qn", check=False)
        cls.folder.cleanup()

    @staticmethod
    def environment(name):
        """A variable of the system's environment, as reg query shows it (names in any case)."""
        values = {key.lower(): value for key, value in (registry_values(ENVIRONMENT) or {}).items()}
        if name.lower() not in values:
            raise AssertionError(f"no {name} in the system's environment")
        return values[name.lower()]

    def path_entries(self):
        """The entries of the system's PATH."""
        return self.environment("PATH").split(";")

    def check_not_found(self, when):
        out, _, status = command_line("korvalen")
        self.assertTrue(status != 0 and NOTICE not in out,
                        f"{when}, `cmd /c korvalen` found a program: status {status}, output {out!r}")

    def check_on_path(self, before):
        """The program's folder is PATH's first entry, once, before what PATH held; a new command
        prompt finds korvalen there."""
        entries = self.path_entries()
        ours = [e for e in entries if e.rstrip("\\").lower() == INSTALLED.lower()]
        self.assertEqual(len(ours), 1, f"PATH holds the program's folder {len(ours)} times: {entries}")
        self.assertEqual(entries, [INSTALLED + "\\"] + before, "PATH after the installation")
        self.assertEqual(command_line("korvalen"), (NOTICE, b"", 0), "`cmd /c korvalen` after the installation")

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
        path = exported_value(ENVIRONMENT, "PATH")
        self.assertIsNotNone(path, "no PATH in the system's environment")
        path_entries = self.path_entries()
        folder = self.drive / "Program Files" / "Korvalen"
        self.assertFalse(folder.exists(), f"{folder} is there before the installation")
        self.check_not_found("before the installation")

        wine("msiexec", "/i", windows_path(self.msi), "/qn")
        installed = {p.name: p.read_bytes() for p in folder.iterdir()} if folder.is_dir() else {}
        self.assertEqual(sorted(installed), sorted(self.packaged), f"what {INSTALLED} holds")
        for name, content in installed.items():
            self.assertTrue(content == self.packaged[name], f"the installed {name} is not the packaged one")
        # The folder is searched before the system's own: anything in it that a command line could
        # start, or a program load, would take the place of the system's.
        runnable = self.environment("PATHEXT").lower().split(";") + [".dll"]
        programs = sorted(name for name in installed if pathlib.PurePath(name).suffix.lower() in runnable)
        self.assertEqual(programs, ["korvalen.exe"], f"the programs in {INSTALLED}, which is on PATH")
        self.check_on_path(path_entries)

        entry = registry_values(f"{UNINSTALL}\\{self.product_code}")
        self.assertIsNotNone(entry, f"no uninstall entry {self.product_code}")
        wanted = {"DisplayName": "Korvalen", "DisplayVersion": OPTIONS.version, "Publisher": PUBLISHER}
        self.assertEqual({k: entry.get(k) for k in wanted}, wanted)
        self.assertIn(f"/X{self.product_code}".lower(), entry.get("UninstallString", "").lower())

        self.assertEqual(wine(f"{INSTALLED}\\korvalen.exe", check=False), (NOTICE, b"", 0))

        wine("msiexec", "/x", windows_path(self.msi), "/qn")
        self.assertEqual(self.traces(), before, "what the uninstallation left behind")
        self.assertEqual(exported_value(ENVIRONMENT, "PATH"), path, "PATH after the uninstallation")
        self.check_not_found("after the uninstallation")
        print(f"PATH before and after: {len(path_entries)} entries, {len(';'.join(path_entries))} characters")

    def test_later_version_replaces_the_earlier(self):
        before = self.traces()
        path = exported_value(ENVIRONMENT, "PATH")
        path_entries = self.path_entries()
        entries = set(subkeys(UNINSTALL))

        wine("msiexec", "/i", windows_path(self.msi), "/qn")
        wine("msiexec", "/i", windows_path(self.later_msi), "/qn")
        self.assertEqual(sorted(set(subkeys(UNINSTALL)) - entries), [self.later_product_code],
                         "the uninstall entries after the later version")
        self.assertEqual(registry_values(f"{UNINSTALL}\\{self.later_product_code}").get("DisplayVersion"),
                         self.later_version)
        self.check_on_path(path_entries)

        wine("msiexec", "/x", windows_path(self.later_msi), "/qn")
        self.assertEqual(self.traces(), before, "what the later version's uninstallation left behind")
        self.assertEqual(exported_value(ENVIRONMENT, "PATH"), path, "PATH after the later version's uninstallation")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    for option in ("--packages", "--cpack", "--config", "--version", "--wine"):
        parser.add_argument(option, required=True)
    OPTIONS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
