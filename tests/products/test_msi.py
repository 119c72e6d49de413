#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Installs the Windows installer under Wine, runs what it installed, and uninstalls it again.

Usage: test_msi.py --packages FOLDER --cpack PATH --config CPackConfig.cmake --version VERSION
                   --wine LOADER --clean-mark FILE [--wine-starts FILE]

FOLDER holds the packages as the build's package step leaves them. In the Wine prefix that
WINEPREFIX names (with its wineserver already running): msiexec /i ... /qn must put the same files
as the .zip into C:\\Program Files\\Korvalen, none of them a program but korvalen.exe, with an
uninstall entry that names the product, its version and its publisher, and put that folder first on
the system's PATH, so that a new `cmd /c korvalen` runs it; msiexec /x ... /qn must leave no file,
folder or registry key of it behind, and PATH as it was, byte for byte. An installer of a later
version, made with CPack from the same build, must replace the earlier one, leaving the folder on
PATH once.

No Wine call reads a failure as an answer. An end with status 0 is the program's answer, and so is
each end that is its own: reg query's for a key that is not there (status 1 and its message),
cmd's for a command it cannot find (9009 and its message), any of msiexec's statuses, which are
Windows Installer's codes. Any other end with nothing on standard output is Wine's failed start, and
the call is made again (tests/wine/failed_starts.py, which counts them into --wine-starts FILE);
every other end fails the test. Each test leaves the prefix as it found it, pass or fail. The
prefix's clean mark, FILE of --clean-mark, is taken away before the first change and put back only
when the prefix is as the tests found it: a prefix that a failed or interrupted run left in a state
no test knows is made anew by the next run's wine.start.
"""

import argparse
import contextlib
import io
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest
import unittest.mock
import uuid
import zipfile

sys.dont_write_bytecode = True  # importing the helpers writes nothing into the sources
from build_step import run_step  # noqa: E402
from command_line import parser_requiring  # noqa: E402
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "wine"))
import failed_starts  # noqa: E402
from failed_starts import WINE_RESTARTS  # noqa: E402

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
# Where the system's environment variables are, PATH among them.
ENVIRONMENT = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment"


def seen(status: int) -> int:
    """A Windows program's status as Linux sees it: its low 8 bits."""
    return status & 0xFF


# reg query's answer for a key that is not there: its status, and its message on standard output.
REG_NOT_FOUND = (1, b"reg: Unable to find the specified registry key\r\n")
# cmd's answer for a command that it cannot find: 9009, and its message on standard error.
CMD_NOT_FOUND = (seen(9009),
                 re.compile(rb"Can't recognize '[^'\r\n]*' as an internal or external command, or"
                            rb" batch script\.\r\n"))
# msiexec's statuses: Windows Installer's codes (success, the system errors it gives, its own 1601
# to 1654, and the two successes that want a restart of the system).
INSTALLER_STATUSES = {seen(code) for code in (0, 13, 87, 120, 1259, *range(1601, 1655), 3010, 3011)}


def windows_path(path: pathlib.Path) -> str:
    """The path by which a Windows program under Wine reaches a file of this machine."""
    return "Z:" + str(path.resolve()).replace("/", "\\")


def run_once(arguments):
    """Starts a Windows program once under Wine: (stdout, stderr, status).

    Its output goes to files, not pipes: msiexec starts Wine's installer service, which keeps the
    standard output and error it inherited open long after msiexec has ended, and a reader of a
    pipe would wait for it."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        status = subprocess.run([OPTIONS.wine, *arguments], stdin=subprocess.DEVNULL, stdout=out,
                                stderr=err, timeout=TIMEOUT).returncode
        out.seek(0)
        err.seek(0)
        return out.read(), err.read(), status


def wine(*arguments, answers=lambda out, err, status: False, check=True):
    """Runs a Windows program under Wine and gives its answer: (stdout, stderr, status).

    An end with status 0 is an answer, and so is one that answers(stdout, stderr, status) takes for
    one of the program's own. Any other end with nothing on standard output is Wine's failed start:
    the call is made again. Every other end fails the test, and so does an answer other than 0
    when check is set."""
    command = " ".join(arguments)

    def failure(result):
        out, err, status = result
        if status == 0 or answers(out, err, status):
            return None
        if out == b"":
            return (f"it ended with {status} and nothing on standard output" +
                    (f", {err[:300]!r} on standard error" if err else ""))
        raise AssertionError(f"{command} ended with {status}: {out[:1000]!r} {err[:1000]!r}")

    (out, err, status), _ = failed_starts.starting(lambda _: run_once(arguments), failure,
                                                   f"`{command}`")
    if check and status != 0:
        raise AssertionError(f"{command} ended with {status}: {out[:1000]!r} {err[:1000]!r}")
    return out, err, status


def msiexec(*arguments) -> int:
    """msiexec's status, one of Windows Installer's codes, for a quiet run."""
    return wine("msiexec", *arguments, "/qn", check=False,
                answers=lambda out, err, status: status in INSTALLER_STATUSES)[2]


def reg_query(key: str):
    """What reg query writes of a key; None if the key is not there."""
    out, _, status = wine("reg", "query", key, check=False,
                          answers=lambda out, err, status: (status, out) == REG_NOT_FOUND)
    return out.decode(errors="replace") if status == 0 else None


def registry_values(key: str):
    """The values of a registry key, {name: data}; None if the key is not there."""
    out = reg_query(key)
    if out is None:
        return None
    values = {}
    for line in out.splitlines():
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
    """What a new command prompt does with a command line: (stdout, stderr, status), the status
    CMD_NOT_FOUND's when it finds no such command."""
    return wine("cmd", "/c", *arguments, check=False, answers=not_found)


def not_found(out, err, status):
    """Whether cmd's end is its answer for a command that it cannot find."""
    return status == CMD_NOT_FOUND[0] and out == b"" and bool(CMD_NOT_FOUND[1].fullmatch(err))


def subkeys(key: str):
    """The names of a registry key's subkeys; none if the key is not there."""
    out = reg_query(key)
    if out is None:
        return []
    # reg query names each subkey in full, with the root key's long name.
    prefix = re.sub(r"^HKLM\\", r"HKEY_LOCAL_MACHINE\\", key).lower() + "\\"
    return sorted(line.strip()[len(prefix):] for line in out.splitlines()
                  if line.strip().lower().startswith(prefix))


class Installer(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        prefix = os.environ.get("WINEPREFIX")
        if not prefix or not pathlib.Path(prefix, "drive_c").is_dir():
            raise AssertionError(f"no Wine prefix to install into: WINEPREFIX={prefix!r}")
        cls.clean_mark = pathlib.Path(OPTIONS.clean_mark)
        if not cls.clean_mark.is_file():
            raise AssertionError(f"the Wine prefix {prefix} is in a state no test knows (it has no"
                                 f" {cls.clean_mark.name}): wine.start makes it anew")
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
        run_step("cpack", [OPTIONS.cpack, "--config", OPTIONS.config, "-B", later / "cpack",
                           "-D", f"CPACK_KORVALEN_PUBLISH={later}",
                           "-D", f"CPACK_KORVALEN_VERSION={cls.later_version}",
                           "-D", f"CPACK_PACKAGE_FILE_NAME={later_name}",
                           *(part for kind, code in later_codes.items()
                             for part in ("-D", f"CPACK_KORVALEN_{kind}_CODE={str(code).upper()}"))], TIMEOUT)
        cls.later_msi = later / f"{later_name}.msi"
        later_properties = cls.properties(cls.later_msi)
        cls.later_product_code = later_properties["ProductCode"]
        made = (later_properties["ProductVersion"], cls.later_product_code.strip("{}"))
        if made != (cls.later_version, str(later_codes["PRODUCT"]).upper()):
            raise AssertionError(f"the later installer has the version and product code {made}")

        # The prefix as the tests found it, which each test puts back, pass or fail, and which the
        # class must leave behind for the prefix to be marked clean again.
        cls.found = cls.state()
        cls.saved_environment = pathlib.Path(cls.folder.name) / "environment.reg"
        wine("reg", "export", ENVIRONMENT, windows_path(cls.saved_environment), "/y")
        cls.clean_mark.unlink()

    @staticmethod
    def properties(msi: pathlib.Path):
        out = subprocess.run(["msiinfo", "export", str(msi), "Property"], check=True,
                             capture_output=True, timeout=TIMEOUT).stdout.decode()
        return dict(line.split("\t", 1) for line in out.splitlines() if "\t" in line)

    @classmethod
    def tearDownClass(cls):
        try:
            (files, keys), path = cls.state()
            (found_files, found_keys), found_path = cls.found
            changed = [f"{top}: {sorted(set(files[top]) ^ set(found_files[top]))}" for top in files
                       if files[top] != found_files[top]]
            changed += [f"{key}: {keys[key]} instead of {found_keys[key]}" for key in keys
                        if keys[key] != found_keys[key]]
            changed += ["PATH"] if path != found_path else []
            if changed:
                raise AssertionError("the tests left the Wine prefix other than they found it, for"
                                     " the next run to make anew; changed: " + "; ".join(changed))
            cls.clean_mark.touch()
        finally:
            cls.folder.cleanup()

    @classmethod
    def state(cls):
        """What the tests may change in the prefix: what an installation leaves, and PATH."""
        return cls.traces(), exported_value(ENVIRONMENT, "PATH")

    def setUp(self):
        # Each test changes the prefix: marked clean meanwhile, a prefix that a stopped run left
        # changed would be taken for a clean one by the next.
        if self.clean_mark.exists():
            self.fail(f"the Wine prefix is marked clean ({self.clean_mark}) while the tests change it")
        self.addCleanup(self.put_back)

    def put_back(self):
        """Leaves the prefix as the test found it, whatever the test did: neither version
        installed, and the system's environment as it was."""
        try:
            for code, msi in ((self.later_product_code, self.later_msi),
                              (self.product_code, self.msi)):
                if reg_query(f"{UNINSTALL}\\{code}") is not None:
                    self.installer("/x", msi)
        finally:
            wine("reg", "import", windows_path(self.saved_environment))

    def installer(self, option, msi):
        """Runs msiexec option msi quietly, which must succeed."""
        self.assertEqual(msiexec(option, windows_path(msi)), 0, f"msiexec {option} {msi.name}")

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
        out, err, status = command_line("korvalen")
        self.assertTrue(not_found(out, err, status), f"{when}, `cmd /c korvalen` found a program:"
                        f" status {status}, output {out!r}, {err!r} on standard error")

    def check_on_path(self, before):
        """The program's folder is PATH's first entry, once, before what PATH held; a new command
        prompt finds korvalen there."""
        entries = self.path_entries()
        ours = [e for e in entries if e.rstrip("\\").lower() == INSTALLED.lower()]
        self.assertEqual(len(ours), 1, f"PATH holds the program's folder {len(ours)} times: {entries}")
        self.assertEqual(entries, [INSTALLED + "\\"] + before, "PATH after the installation")
        self.assertEqual(command_line("korvalen"), (NOTICE, b"", 0), "`cmd /c korvalen` after the installation")

    @classmethod
    def traces(cls):
        """What an installation could leave behind: the files under Program Files and in
        Windows Installer's cache, and the subkeys of the keys it registers products under. The
        first installation in a prefix may create the cache folder and those keys, empty: they
        belong to Windows Installer, not to the product."""
        files = {}
        for top in (cls.drive / "Program Files", cls.drive / "windows" / "Installer"):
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

        self.installer("/i", self.msi)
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

        self.installer("/x", self.msi)
        self.assertEqual(self.traces(), before, "what the uninstallation left behind")
        self.assertEqual(exported_value(ENVIRONMENT, "PATH"), path, "PATH after the uninstallation")
        self.check_not_found("after the uninstallation")
        print(f"PATH before and after: {len(path_entries)} entries, {len(';'.join(path_entries))} characters")

    def test_later_version_replaces_the_earlier(self):
        before = self.traces()
        path = exported_value(ENVIRONMENT, "PATH")
        path_entries = self.path_entries()
        entries = set(subkeys(UNINSTALL))

        self.installer("/i", self.msi)
        self.installer("/i", self.later_msi)
        self.assertEqual(sorted(set(subkeys(UNINSTALL)) - entries), [self.later_product_code],
                         "the uninstall entries after the later version")
        self.assertEqual(registry_values(f"{UNINSTALL}\\{self.later_product_code}").get("DisplayVersion"),
                         self.later_version)
        self.check_on_path(path_entries)

        self.installer("/x", self.later_msi)
        self.assertEqual(self.traces(), before, "what the later version's uninstallation left behind")
        self.assertEqual(exported_value(ENVIRONMENT, "PATH"), path, "PATH after the later version's uninstallation")


# Wine's failed start: the host process ended with 1, having written nothing.
FAILED_START = (b"", b"", 1)
VALUES = b"\r\nHKEY_LOCAL_MACHINE\\Software\\K\r\n    Name    REG_SZ    Data\r\n\r\n"
CANNOT_FIND = b"Can't recognize 'korvalen' as an internal or external command, or batch script.\r\n"
# Wine calls, the ends that their starts give one after the other, and what the call makes of them:
# what it gives, or (a string) the start of the message it fails the test with; and how many of
# the starts it counts as Wine's failed starts, and how many it made again after them.
CALLS = (
    ("reg query, not there", lambda: registry_values("HKLM\\Software\\K"),
     [(REG_NOT_FOUND[1], b"", 1)], None, (0, 0)),
    ("reg query, a failed start", lambda: registry_values("HKLM\\Software\\K"),
     [FAILED_START, (VALUES, b"", 0)], {"Name": "Data"}, (1, 1)),
    ("reg query, another end", lambda: registry_values("HKLM\\Software\\K"),
     [(b"reg: Invalid system key\r\n", b"", 1)], "reg query HKLM\\Software\\K ended with 1", (0, 0)),
    ("reg query, not there but another status", lambda: subkeys("HKLM\\Software\\K"),
     [(REG_NOT_FOUND[1], b"", 2)], "reg query HKLM\\Software\\K ended with 2", (0, 0)),
    ("reg query, failed starts only", lambda: subkeys("HKLM\\Software\\K"),
     [FAILED_START] * (WINE_RESTARTS + 1), "Wine could not start `reg query", (4, 3)),
    ("msiexec, a failed start", lambda: msiexec("/x", "Z:\\k.msi"),
     [FAILED_START, (b"", b"", 0)], 0, (1, 1)),
    ("msiexec, a Windows Installer error", lambda: msiexec("/i", "Z:\\k.msi"),
     [(b"", b"", seen(1603))], seen(1603), (0, 0)),
    ("cmd, a command it cannot find", lambda: command_line("korvalen"),
     [(b"", CANNOT_FIND, seen(9009))], (b"", CANNOT_FIND, seen(9009)), (0, 0)),
    ("cmd, a failed start", lambda: command_line("korvalen"),
     [(b"", b"", seen(9009)), (NOTICE, b"", 0)], (NOTICE, b"", 0), (1, 1)),
    ("cmd, another end", lambda: command_line("korvalen"),
     [(b"x", CANNOT_FIND, seen(9009))], "cmd /c korvalen ended with 49", (0, 0)),
    ("reg import, a failed start", lambda: wine("reg", "import", "Z:\\k.reg"),
     [(b"", b"Inconsistency detected by ld.so\n", 127), (b"", b"", 0)], (b"", b"", 0), (1, 1)),
)


class WineCalls(unittest.TestCase):
    """Which ends of a Wine call are answers, which are Wine's failed starts, made again, and which
    fail the test."""

    def test_ends_of_each_call(self):
        # The faked ends count in a tally of their own, and what the calls print is read here.
        for name, call, ends, gives, counted in CALLS:
            with self.subTest(call=name), \
                    unittest.mock.patch.object(failed_starts, "TALLY", failed_starts.Tally()), \
                    unittest.mock.patch.object(sys.modules[__name__], "run_once", side_effect=ends), \
                    contextlib.redirect_stdout(io.StringIO()) as printed:
                if isinstance(gives, str):
                    with self.assertRaises(AssertionError, msg=f"{ends} read as an answer") as failed:
                        call()
                    self.assertTrue(str(failed.exception).startswith(gives), failed.exception)
                else:
                    self.assertEqual(call(), gives, f"what the call made of {ends}")
                tally = failed_starts.TALLY
                self.assertEqual((tally.failures, tally.restarts, printed.getvalue().count(
                    "starting it again")), (*counted, counted[1]),
                    "Wine's failed starts, the starts made again, and those printed")

    def test_the_answers_are_wine_s_own(self):
        # What Wine's reg and cmd really write for a key that is not there, a key they cannot look
        # for, and a command that they cannot find: the ends that the table above stands for.
        self.assertIsNone(registry_values("HKLM\\Software\\Korvalen tests\\No such key"))
        with self.assertRaisesRegex(AssertionError, r"^reg query HKXX\\Software ended with 1",
                                    msg="reg query of a root key that does not exist, read as an"
                                        " answer"):
            registry_values("HKXX\\Software")
        out, err, status = command_line("korvalen-no-such-command")
        self.assertTrue(not_found(out, err, status), (out, err, status))


# What the tests may change in the prefix (Installer.state) as the class found it, and as the
# class's end may find it: what it is, the state, and what the failure names when it is not as
# found (None: the mark is put back).
FOUND = (({"Program Files": ["Common Files"], "Installer": []}, {UNINSTALL: [], INSTALLER_KEYS[1]: []}),
         '"Path"="C:\\windows\\system32"')
ENDS = (
    ("as found", FOUND, None),
    ("a file left", (({"Program Files": ["Common Files", "Korvalen"], "Installer": []}, FOUND[0][1]), FOUND[1]),
     r"Program Files: \['Korvalen'\]"),
    ("a key left", ((FOUND[0][0], {UNINSTALL: ["{K}"], INSTALLER_KEYS[1]: []}), FOUND[1]),
     re.escape(f"{UNINSTALL}: ['{{K}}'] instead of []")),
    ("PATH changed", (FOUND[0], '"Path"="C:\\Program Files\\Korvalen\\;C:\\windows\\system32"'),
     "changed: PATH$"),
)


class CleanMark(unittest.TestCase):
    """The prefix's clean mark is put back as the installer tests end only when the prefix is as
    they found it (on stand-ins for the prefix's state)."""

    def test_put_back_only_on_the_prefix_as_found(self):
        for what, state, named in ENDS:
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                class Ended(Installer):
                    clean_mark = pathlib.Path(work) / "korvalen-clean"
                    found = FOUND
                    folder = unittest.mock.Mock()

                    @classmethod
                    def state(cls):
                        return state
                if named is None:
                    Ended.tearDownClass()
                    self.assertTrue(Ended.clean_mark.exists(), "the mark is not put back on a prefix as found")
                else:
                    with self.assertRaisesRegex(AssertionError, "^the tests left the Wine prefix other than they"
                                                f" found it, .*{named}"):
                        Ended.tearDownClass()
                    self.assertFalse(Ended.clean_mark.exists(),
                                     "the mark is put back on a prefix that the tests changed")
                Ended.folder.cleanup.assert_called_once_with()


def main():
    global OPTIONS
    parser = parser_requiring("--packages", "--cpack", "--config", "--version", "--wine", "--clean-mark")
    parser.add_argument("--wine-starts", default="")
    OPTIONS = parser.parse_args()
    if OPTIONS.wine_starts:
        failed_starts.count_to(OPTIONS.wine_starts)
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
