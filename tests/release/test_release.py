#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Runs tools/release on a tree of stand-in presets and packages and checks the release it makes,
each refusal's message and status, and that a refusal leaves no release; and its comparison of a
release with another.

Usage: test_release.py --release PATH --build-record PATH --compiler PATH

The tree's CMakePresets.json includes a file that includes another, as the sources' do: leg linux
is its own, leg arm (its binaryDir inherited, ${presetName} in it) the first include's, leg windows
the second's; each packages. Leg asan has no package step, though its folder holds a package.
Each packaging leg's part of the record is written by the build's own cmake/build_record.py (given
the compiler and some programs), with a stand-in dpkg-query first on PATH that gives every answer
of the real one but another version of gzip, which the linux and arm legs ran.
"""

import argparse
import hashlib
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # importing the helper writes nothing into the sources
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "products"))
from command_line import parser_requiring  # noqa: E402

OPTIONS = argparse.Namespace()
TIMEOUT = 60
RECORD = "BUILDINFO"
# The version of gzip that the stand-in dpkg-query gives: the one installed is never it.
PLANTED = "1.12-1+planted9"
DPKG_QUERY = """#!/bin/sh
if [ "$1" = --show ]; then
  {real} "$@" | awk -F '\t' -v OFS='\t' '$1 == "gzip" {{ $3 = "{planted}" }} 1'
  exit
fi
exec {real} "$@"
"""
# The programs that each packaging leg's build ran, beside its compiler's.
PROGRAMS = {"linux": ["gzip", "tar"], "arm": ["gzip"], "windows": ["touch"]}

PRESETS = {
    "CMakePresets.json": {
        "version": 6,
        "include": ["cmake/cross.json"],
        "configurePresets": [
            {"name": "linux", "inherits": "release", "binaryDir": "${sourceDir}/build/linux"},
            {"name": "asan", "inherits": "linux", "binaryDir": "${sourceDir}/build/asan"},
        ],
    },
    "cmake/cross.json": {
        "version": 6,
        "include": ["windows.json"],
        "configurePresets": [
            {"name": "cross", "hidden": True, "inherits": "release", "binaryDir": "${sourceDir}/build/${presetName}"},
            {"name": "arm", "inherits": ["cross"]},
        ],
    },
    "cmake/windows.json": {
        "version": 6,
        "configurePresets": [
            {"name": "release", "hidden": True},
            {"name": "windows", "inherits": "release", "binaryDir": "build/windows"},
        ],
    },
}
# Where each leg's workflow is, and what it published (asan: none, it does not package).
WORKFLOWS = {"linux": "CMakePresets.json", "asan": "CMakePresets.json", "arm": "cmake/cross.json",
             "windows": "cmake/windows.json"}
PACKAGES = {
    "linux": ["korvalen-1.1.0-linux-x86_64.tar.gz", "korvalen-1.1.0.tar.gz"],
    "arm": ["korvalen-1.1.0-linux-aarch64.tar.gz"],
    "windows": ["korvalen-1.1.0-windows-x86_64.zip"],
    "asan": ["korvalen-1.1.0-asan.tar.gz"],
}
GATHERED = sorted(name for leg in ("linux", "arm", "windows") for name in PACKAGES[leg])


def content(leg, name):
    # Bytes that no text mode would keep as they are.
    return f"{name} of {leg}\r\n".encode() + bytes(range(256))


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        """Each packaging leg's part of the record, made once."""
        cls.work = pathlib.Path(tempfile.mkdtemp(prefix="release-parts-"))
        (cls.work / "bin").mkdir()
        real = shutil.which("dpkg-query")
        if not real:
            raise AssertionError("no dpkg-query on PATH, which the record is made with")
        (cls.work / "bin/dpkg-query").write_text(DPKG_QUERY.format(real=real, planted=PLANTED))
        (cls.work / "bin/dpkg-query").chmod(0o755)
        (cls.work / "tools").mkdir()
        (cls.work / "tools/packages.txt").write_text("run  gzip  gzip\n")
        environment = dict(os.environ, PATH=f"{cls.work / 'bin'}{os.pathsep}{os.environ['PATH']}")
        cls.parts = {}
        for leg, programs in PROGRAMS.items():
            output = cls.work / f"{leg}.txt"
            release = ["--source-release", "korvalen-1.1.0.tar.gz"] if leg == "linux" else []
            made = subprocess.run([sys.executable, OPTIONS.build_record, "--output", output, "--sources", cls.work,
                                   "--version", "1.1.0", "--compiler", OPTIONS.compiler, *release,
                                   *(argument for program in programs for argument in ("--program", program))],
                                  capture_output=True, text=True, timeout=TIMEOUT, env=environment)
            if made.returncode != 0:
                raise AssertionError(f"build_record.py failed for leg {leg}: {made.stderr}")
            cls.parts[leg] = output.read_text()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="release-"))
        self.addCleanup(shutil.rmtree, self.root)
        self.release = self.root / "build/release"
        self.fresh()

    def fresh(self):
        """The tree as it passes, with an earlier release in it."""
        for path in self.root.iterdir():
            shutil.rmtree(path) if path.is_dir() else path.unlink()
        self.presets = json.loads(json.dumps(PRESETS))
        for leg, file in WORKFLOWS.items():
            steps = ["configure", "build", "test"] + (["package"] if leg != "asan" else [])
            workflow = {"name": leg, "steps": [{"type": kind, "name": leg} for kind in steps]}
            self.presets[file].setdefault("workflowPresets", []).append(workflow)
        self.write_presets()
        for leg, names in PACKAGES.items():
            self.publish(leg, {name: content(leg, name) for name in names})
        for leg, part in self.parts.items():
            (self.root / "build" / leg / "build-tools.txt").write_text(part)
        # An earlier release, which each make replaces or leaves removed.
        self.release.mkdir()
        (self.release / "korvalen-0.9.0.tar.gz").write_text("old\n")

    def write_presets(self):
        for file, data in self.presets.items():
            (self.root / file).parent.mkdir(parents=True, exist_ok=True)
            (self.root / file).write_text(json.dumps(data, indent=2))

    def packages(self, leg):
        return self.root / "build" / leg / "packages"

    def publish(self, leg, packages):
        """Publishes the packages {name: bytes} into the leg's folder as cmake/publish.cmake does,
        with SHA256SUMS over every package there."""
        folder = self.packages(leg)
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in packages.items():
            (folder / name).write_bytes(data)
        names = sorted(path.name for path in folder.iterdir() if path.name != "SHA256SUMS")
        (folder / "SHA256SUMS").write_text("".join(f"{sha256((folder / name).read_bytes())}  {name}\n"
                                                   for name in names))

    def run_release(self, *arguments, **environment):
        # Through the interpreter: a read-only copy of the sources (products.unprivileged_build) keeps
        # no mode that executes.
        return subprocess.run([sys.executable, OPTIONS.release, "--root", self.root, *arguments], cwd=self.root, capture_output=True,
                              text=True, timeout=TIMEOUT, env=dict(os.environ, **environment))

    def gathered(self):
        return {path.name: path.read_bytes() for path in self.release.iterdir()}

    def test_make_gathers_each_packaging_legs_packages_with_one_sha256sums(self):
        made = self.run_release("make")
        self.assertEqual((made.returncode, made.stdout, made.stderr),
                         (0, f"release: 4 packages, their {RECORD} and SHA256SUMS in build/release\n", ""))
        # The earlier release's package is gone; asan's, which has no package step, was not taken.
        release = self.gathered()
        self.assertEqual(sorted(release), sorted(GATHERED + ["SHA256SUMS", RECORD]))
        for leg in ("linux", "arm", "windows"):
            for name in PACKAGES[leg]:
                self.assertEqual(release[name], content(leg, name), f"{name} is not its leg's, byte for byte")
        self.assertEqual(release["SHA256SUMS"].decode(),
                         "".join(f"{sha256(release[name])}  {name}\n" for name in sorted(GATHERED + [RECORD])))
        checked = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=self.release,
                                 capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(checked.stdout.count(": OK\n"), len(GATHERED) + 1, checked.stdout)
        again = self.run_release("make")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(self.gathered(), release, "a second make on the same packages gave other bytes")

    def test_make_refuses_and_leaves_no_release(self):
        linux, arm, windows = (self.packages(leg) for leg in ("linux", "arm", "windows"))
        sums = linux / "SHA256SUMS"
        tarball = "korvalen-1.1.0-linux-x86_64.tar.gz"

        def edit(file, change):
            change(self.presets[file])
            self.write_presets()

        def no_package_steps():
            for file in set(WORKFLOWS.values()):
                for workflow in self.presets[file]["workflowPresets"]:
                    workflow["steps"] = [step for step in workflow["steps"] if step["type"] != "package"]
            self.write_presets()

        def configure(file, name):
            return next(preset for preset in self.presets[file]["configurePresets"] if preset["name"] == name)

        cases = [
            # what differs from a passing tree, the lines of the refusal
            ("a package changed after its SHA256SUMS",
             lambda: (linux / tarball).write_bytes(content("linux", tarball) + b"changed"),
             [f"build/linux/packages/{tarball}: its bytes are not those whose SHA-256 build/linux/packages/SHA256SUMS"
              " gives"]),
            ("a file that SHA256SUMS does not list", lambda: (arm / "stray.txt").write_text("x\n"),
             ["build/arm/packages/stray.txt: not listed in build/arm/packages/SHA256SUMS"]),
            ("a line for a file that is not there", lambda: (linux / tarball).unlink(),
             [f"build/linux/packages/SHA256SUMS:1: lists {tarball}, which is not a package in build/linux/packages"]),
            ("a line that is not sha256sum's",
             lambda: sums.write_text(sums.read_text().replace("  korvalen-1.1.0.tar.gz", " *korvalen-1.1.0.tar.gz")),
             ["build/linux/packages/SHA256SUMS:2: not a line of sha256sum's (HASH  NAME):"
              f" '{sha256(content('linux', 'korvalen-1.1.0.tar.gz'))} *korvalen-1.1.0.tar.gz'",
              "build/linux/packages/korvalen-1.1.0.tar.gz: not listed in build/linux/packages/SHA256SUMS"]),
            ("a name listed twice", lambda: sums.write_text(sums.read_text() + sums.read_text().splitlines()[0] + "\n"),
             [f"build/linux/packages/SHA256SUMS:3: lists {tarball} a second time"]),
            ("no SHA256SUMS", lambda: (arm / "SHA256SUMS").unlink(),
             ["build/arm/packages/SHA256SUMS: no such file, beside the packages korvalen-1.1.0-linux-aarch64.tar.gz"]),
            ("one name from two legs", lambda: self.publish("windows", {tarball: b"windows' own\n"}),
             [f"build/linux/packages/{tarball}: leg windows has a package of this name too,"
              f" build/windows/packages/{tarball}"]),
            ("a packaging leg with no folder", lambda: shutil.rmtree(windows),
             ["build/windows/packages: no such folder, but leg windows has a package step (did it run and pass?)"]),
            ("a packaging leg that left only SHA256SUMS",
             lambda: ((arm / "korvalen-1.1.0-linux-aarch64.tar.gz").unlink(), self.publish("arm", {})),
             ["build/arm/packages: no package in it, but leg arm has a package step"]),
            # Each fault is named, in the order of the legs as read: the included files' first.
            ("two faults", lambda: (shutil.rmtree(windows), (linux / "stray.txt").write_text("x\n")),
             ["build/windows/packages: no such folder, but leg windows has a package step (did it run and pass?)",
              "build/linux/packages/stray.txt: not listed in build/linux/packages/SHA256SUMS"]),
            ("no leg packages", no_package_steps,
             ["CMakePresets.json: no workflow preset, in it or the files it includes, has a package step"]),
            # The presets' faults: named, never a traceback.
            ("an included file that is not there", lambda: (self.root / "cmake/windows.json").unlink(),
             ["cmake/windows.json: cannot read it: No such file or directory"]),
            ("an included file that is not JSON", lambda: (self.root / "cmake/cross.json").write_text("cross\n"),
             ["cmake/cross.json: not JSON: Expecting value: line 1 column 1 (char 0)"]),
            ("no binaryDir, of its own or inherited",
             lambda: edit("cmake/cross.json", lambda data: configure("cmake/cross.json", "cross").pop("binaryDir")),
             ["cmake/cross.json: workflow preset arm: configure preset arm has no binaryDir, of its own or inherited"]),
            ("a binaryDir with another macro",
             lambda: edit("CMakePresets.json", lambda data: configure("CMakePresets.json", "linux").update(
                 binaryDir="$env{HOME}/build/linux")),
             ["CMakePresets.json: workflow preset linux: configure preset linux's binaryDir '$env{HOME}/build/linux'"
              " holds $env{HOME},"
              " which only ${sourceDir} and ${presetName} may"]),
            ("a workflow of no configure preset",
             lambda: edit("CMakePresets.json", lambda data: data["configurePresets"].pop(0)),
             ["CMakePresets.json: workflow preset linux: no configure preset linux"]),
            ("a workflow with no configure step",
             lambda: edit("cmake/windows.json", lambda data: data["workflowPresets"][0]["steps"].pop(0)),
             ["cmake/windows.json: workflow preset windows: no configure step"]),
        ]
        self.assert_refused(cases)

    def assert_refused(self, cases):
        """Each case's change, made to a fresh tree, makes `make` refuse with just its faults and
        leave no release: CASES [(what, change, faults)]."""
        for what, change, faults in cases:
            with self.subTest(what):
                self.fresh()
                change()
                made = self.run_release("make")
                self.assertEqual((made.returncode, made.stdout, made.stderr.splitlines()),
                                 (1, "", [f"release: none made: {fault}" for fault in faults]))
                self.assertFalse(self.release.exists(), "build/release/ is left after a refusal")

    def record(self):
        """The release's record: its paragraphs, each {field: [its lines]}."""
        paragraphs = []
        for text in (self.release / RECORD).read_text().split("\n\n"):
            fields, name = {}, None
            for line in text.splitlines():
                if line.startswith(" "):
                    fields[name].append(line.strip().rstrip(","))
                else:
                    name, _, value = line.partition(":")
                    fields[name] = [value.strip()] if value.strip() else []
            paragraphs.append(fields)
        return paragraphs

    def test_the_record_names_what_built_each_leg(self):
        made = self.run_release("make")
        self.assertEqual(made.returncode, 0, made.stderr)
        whole, *legs = self.record()
        release = self.gathered()
        self.assertEqual(whole["Source-Release"], ["korvalen-1.1.0.tar.gz"])
        self.assertEqual(whole["Source-Release-SHA256"], [sha256(release["korvalen-1.1.0.tar.gz"])])
        self.assertEqual(whole["Source-Commit"], ["none: the sources were not a git checkout"])
        environment = whole["Installed-Build-Depends"]
        # The version that dpkg-query gave as the legs were built, in the environment and marked for
        # the legs that ran gzip, and for no other.
        self.assertIn(f"gzip (= {PLANTED})", environment)
        self.assertIn("libc6", " ".join(environment), "gzip's dependencies are not in the environment")
        self.assertEqual([leg["Leg"] for leg in legs], [["windows"], ["arm"], ["linux"]])
        for leg in legs:
            name = leg["Leg"][0]
            with self.subTest(leg=name):
                self.assertEqual(leg["Files"], PACKAGES[name])
                self.assertEqual(f"gzip (= {PLANTED})" in leg["Built-With"], "gzip" in PROGRAMS[name], leg["Built-With"])
                # The compiler's own package, found from the programs it runs.
                self.assertTrue(any(entry.startswith(("g++-", "gcc-")) for entry in leg["Built-With"]), leg["Built-With"])
                self.assertFalse(set(leg["Built-With"]) - set(environment), "a marked package outside the environment")

    def test_make_refuses_a_leg_without_its_record(self):
        cases = [
            ("no record", lambda: (self.root / "build/arm/build-tools.txt").unlink(),
             ["build/arm/build-tools.txt: no such file, but leg arm has a package step (did its build run?)"]),
            ("another version in another leg", lambda: (self.root / "build/windows/build-tools.txt").write_text(
                self.parts["windows"].replace(f"gzip (= {PLANTED})", "gzip (= 1.12-1)")),
             [f"build/{leg}/build-tools.txt: built with gzip 1.12-1+planted9, but leg windows with 1.12-1"
              for leg in ("arm", "linux")]),
            ("another commit in another leg", lambda: (self.root / "build/linux/build-tools.txt").write_text(
                self.parts["linux"].replace("Source-Commit: none: the sources were not a git checkout",
                                            "Source-Commit: 0123abc")),
             ["the legs' build-tools.txt differ in Source-Commit: windows 'none: the sources were not a git"
              " checkout', arm 'none: the sources were not a git checkout', linux '0123abc'"]),
        ]
        self.assert_refused(cases)

    def published(self, record=lambda text: text, packages=None):
        """A copy of the release as published, with its record edited by RECORD and the packages
        {name: bytes} in place of its own, and a SHA256SUMS over them."""
        folder = self.root / "published"
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(self.release, folder)
        (folder / RECORD).write_text(record((folder / RECORD).read_text()))
        for name, data in (packages or {}).items():
            (folder / name).write_bytes(data)
        names = sorted(path.name for path in folder.iterdir() if path.name != "SHA256SUMS")
        (folder / "SHA256SUMS").write_text("".join(f"{sha256((folder / name).read_bytes())}  {name}\n"
                                                   for name in names))
        return folder

    def compare(self, folder):
        return self.run_release("compare", folder / "SHA256SUMS", folder / RECORD)

    def test_compared_with_itself_a_release_is_the_same_throughout(self):
        self.assertEqual(self.run_release("make").returncode, 0)
        compared = self.compare(self.release)
        self.assertEqual((compared.returncode, compared.stdout, compared.stderr),
                         (0, "".join(f"same {name}\n" for name in GATHERED), ""))

    def test_compare_names_what_differs(self):
        tarball = "korvalen-1.1.0-linux-x86_64.tar.gz"
        other = {tarball: content("linux", tarball) + b"\x00"}
        environment = self.parts["linux"]
        # A package of the environment that no leg ran.
        unmarked = next(line.strip().rstrip(",") for line in environment.splitlines()
                        if line.startswith(" libc6 (= "))
        cases = [
            # how the published release differs, the line for the tarball
            ("a version of the leg's package", lambda: self.published(
                lambda text: text.replace(f"gzip (= {PLANTED})", "gzip (= 1.13-1)"), other),
             f"differs {tarball}: leg linux was built with other versions of its packages:"
             f" gzip 1.13-1 published, {PLANTED} here"),
            ("a version of another package", lambda: self.published(
                lambda text: text.replace(unmarked, "libc6 (= 2.99-1)"), other),
             f"unexplained {tarball}: leg linux was built with the same versions of its packages;"
             f" other packages differ: libc6 2.99-1 published, {unmarked.split('= ')[1][:-1]} here"),
            ("one byte, the same versions", lambda: self.published(packages=other),
             f"fault {tarball}: other bytes, with the same versions of every package: a fault of ours,"
             " since the same versions must build the same bytes"),
            # The bytes here are hashed: the SHA256SUMS here is not trusted.
            ("a package here changed after its SHA256SUMS",
             lambda: (self.published(), (self.release / tarball).write_bytes(other[tarball]))[0],
             f"fault {tarball}: other bytes, with the same versions of every package: a fault of ours,"
             " since the same versions must build the same bytes"),
            ("not made here", lambda: (self.published(), (self.release / tarball).unlink())[0],
             f"missing {tarball}: published, but not in build/release"),
        ]
        for what, published, line in cases:
            with self.subTest(what):
                self.assertEqual(self.run_release("make").returncode, 0)
                compared = self.compare(published())
                self.assertEqual((compared.returncode, compared.stderr), (1, ""))
                self.assertIn(line, compared.stdout.splitlines())
                # Each other package is the same.
                self.assertEqual(compared.stdout.count("\nsame ") + compared.stdout.startswith("same "),
                                 len(GATHERED) - 1, compared.stdout)
        # Made here only; and a record that is not the one the published SHA256SUMS lists.
        self.assertEqual(self.run_release("make").returncode, 0)
        folder = self.published()
        (self.release / "korvalen-1.1.0-extra.zip").write_bytes(b"extra")
        compared = self.compare(folder)
        self.assertEqual(compared.returncode, 1)
        self.assertIn("unpublished korvalen-1.1.0-extra.zip: in build/release, but not published", compared.stdout)
        (folder / RECORD).write_text((folder / RECORD).read_text() + "\n")
        compared = self.compare(folder)
        self.assertEqual((compared.returncode, compared.stdout, compared.stderr),
                         (1, "", f"release: not compared: published/{RECORD}: not the {RECORD} whose SHA-256"
                          " published/SHA256SUMS gives\n"))

    def test_remove_and_usage(self):
        removed = self.run_release("remove")
        self.assertEqual((removed.returncode, removed.stdout, removed.stderr), (0, "", ""))
        self.assertFalse(self.release.exists(), "remove left build/release/")
        self.assertEqual(self.run_release("remove").returncode, 0, "remove with no build/release/ failed")
        for arguments in [(), ("compose",), ("make", "extra"), ("compare", "SHA256SUMS")]:
            with self.subTest(arguments=arguments):
                wrong = self.run_release(*arguments)
                self.assertEqual((wrong.returncode, wrong.stdout), (2, ""))
                self.assertRegex(wrong.stderr, r"^usage: tools/release .*\ntools/release( compare)?: error: ")
        shown = self.run_release("--help", COLUMNS="80")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        lines = shown.stdout.splitlines()
        self.assertLessEqual(len(lines), 25, shown.stdout)
        self.assertLessEqual(max(map(len, lines)), 80, shown.stdout)


def main():
    global OPTIONS
    OPTIONS = parser_requiring("--release", "--build-record", "--compiler").parse_args()
    OPTIONS.release = pathlib.Path(OPTIONS.release).resolve()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
