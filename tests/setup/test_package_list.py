#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Checks tools/packages.txt against what the legs of tests/run need, whatever this machine has;
and, from the same configure steps, what each leg compiles and links with and what it publishes.

Usage: test_package_list.py --sources FOLDER --cmake PATH --work FOLDER

The legs are those of tools/choices.json, which tests/run runs. Each leg's configure preset is configured
afresh in a folder of its own under --work, and cmake/require.cmake records there, in
required-packages.txt, every package that the step names, found or not ("KIND PACKAGE WHAT": KIND
"configure" when the step stops without it, "optional" when it goes on and a test needs it). Every
package named must be in the list; and what the configure step of the README's run command
(`tools/setup run && cmake --preset NAME`) stops without must be in the run set, which is all that
command installs. The other legs run after `tools/setup test`, which installs both sets. A preset
that GCC compiles with link-time optimisation must require make, whatever this machine has.

Each configured leg's compile and link lines of korvalen (`ninja -t commands korvalen`, nothing
built) must hold what tools/choices.json states for its preset (CHOICES): the build type and its
optimisation, the warnings made errors, link-time optimisation, static linking, hardening. A leg
that publishes a tarball must name it as choices.json names it for the triple that the leg's
compiler targets; and the legs of choices.json are the workflow presets, each once.
"""

import argparse
import concurrent.futures
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # importing the products' helper writes nothing into the sources
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent.parent / "tools"))
import choices  # noqa: E402
from presets import presets, step  # noqa: E402
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "products"))
from command_line import parser_requiring  # noqa: E402

OPTIONS = argparse.Namespace()
TIMEOUT = 180  # seconds for one configure step
RECORD = "required-packages.txt"


def package_list(text: str):
    """tools/packages.txt's packages: {package: set}."""
    listed = {}
    for line in text.splitlines():
        fields = line.split("#", 1)[0].split()
        if fields:
            listed[fields[1]] = fields[0]
    return listed


def legs(sources: pathlib.Path):
    """The legs of tests/run, {workflow: its configure preset}, and the README's run preset."""
    workflows = presets(sources / "CMakePresets.json").get("workflowPresets", {})
    named = {name: step(workflows[name], "configure")
             for name in choices.Choices(sources).legs if name in workflows}
    command = re.search(r"tools/setup run && cmake --preset (\S+)", (sources / "README.md").read_text())
    return named, command and command.group(1)


def leg_faults(listed, workflows):
    """What is wrong with the legs LISTED (choices.json's) for the workflow presets WORKFLOWS."""
    found = [f"the workflow preset {name} is no leg: add it to the legs of {choices.FILE}"
             for name in workflows if name not in listed]
    found += [f"{choices.FILE} lists the leg {name}, which is no workflow preset" for name in listed
              if name not in workflows]
    return found


def faults(listed, records, run_preset):
    """What is wrong with the list for these records ({preset: [(kind, package, what)]})."""
    found = []
    for preset, rows in sorted(records.items()):
        for kind, package, what in sorted(set(rows)):
            if package == "-":
                found.append(f"{preset}: the configure step needs {what}, which no package of the list gives")
            elif package not in listed:
                found.append(f"{preset}: {package} (for {what}) is not in tools/packages.txt")
            elif preset == run_preset and kind == "configure" and listed[package] != "run":
                found.append(f"{preset}: the configure step stops without {package} (for {what}), which is "
                             f"in the {listed[package]} set: `tools/setup run` does not install it")
    return found


def make_faults(records, built):
    """The configured presets ({preset: Build}) that GCC compiles with link-time optimisation but whose
    configure step does not require make (RECORDS, {preset: [(kind, package, what)]}): GCC's link step
    runs its link-time jobs through make, and without it runs them one after another and warns."""
    return [f"{preset}: GCC (compiler id GNU) compiles with {' '.join(build.lto)}, but the configure step "
            "does not require make (no 'configure make' record): lto-wrapper would run its jobs one after another"
            for preset, build in sorted(built.items()) if build.compiler_id == "GNU" and build.lto and
            not any(kind == "configure" and package == "make" for kind, package, _ in records.get(preset, ()))]


# Where each column of choices.json's presets is seen: the options of a line that the column's
# options are all of (a pattern for the whole option), and the lines of korvalen's build that must
# hold exactly those.
CHOICES = (
    ("optimisation", r"-O.*|-g.*", ("compile",)),
    ("warnings", r"-Werror.*|-Wa,--fatal-warnings", ("compile",)),
    ("warnings", r"-Wl,--fatal-warnings", ("link",)),
    ("link-time optimisation", r"-f(no-)?lto(=.*)?", ("compile", "link")),
    ("linked", r"-static(-.*)?", ("link",)),
    ("hardening", r"-[DU]_FORTIFY_SOURCE(=.*)?|-f(no-)?stack-protector.*", ("compile",)),
    ("hardening", r"-pie|-no-pie|-Wl,-z,.*", ("link",)),
)
STATED = f"{choices.FILE}'s presets"


def stated_choices(sources: pathlib.Path):
    """choices.json's presets: {preset: {column: the build type, or the column's options}}."""
    return {preset: {column: [value] if column == "build type" else value for column, value in row.items()}
            for preset, row in choices.Choices(sources).choices().items()}


def choice_faults(stated, built):
    """What the lines of each leg's build ({preset: Build}) hold otherwise than STATED says."""
    found = []
    for preset in sorted(set(stated) - set(built)):
        found.append(f"{STATED} have a row for {preset}, which is no leg")
    for preset, build in sorted(built.items()):
        if preset not in stated:
            found.append(f"{preset}: {STATED} have no row for this leg")
            continue
        row = stated[preset]
        if row["build type"] != [build.build_type]:
            found.append(f"{preset}: configured as the build type {build.build_type!r} where {STATED}, "
                         f"column 'build type', say {' '.join(row['build type'])}")
        for column, options in row.items():
            unread = [word for word in options if column != "build type" and
                      not any(re.fullmatch(pattern, word) for named, pattern, _ in CHOICES if named == column)]
            if unread:
                found.append(f"{preset}: {STATED}, column {column!r}, state "
                             f"{' '.join(unread)}, which the test does not look for in any line")
        for column, pattern, kinds in CHOICES:
            wanted = sorted({word for word in row[column] if re.fullmatch(pattern, word)})
            for kind in kinds:
                lines = build.compiles if kind == "compile" else [("korvalen", build.link)]
                held = {}  # the options held: the files whose lines hold them
                for name, words in lines:
                    held.setdefault(" ".join(sorted({w for w in words if re.fullmatch(pattern, w)})), []).append(name)
                for options, names in sorted(held.items()):
                    if options != " ".join(wanted):
                        lines_of = "the link line of" if kind == "link" else "the compile lines of"
                        found.append(f"{preset}: {lines_of} {', '.join(names)} hold {options or 'none'} "
                                     f"where {STATED}, column {column!r}, say "
                                     f"{' '.join(wanted) or 'none'}")
    return found


class Build:
    """What a configured leg compiles korvalen with, links it with and publishes, read from its folder."""

    def __init__(self, tree: pathlib.Path):
        cache = dict(re.findall(r"^([^#/\n][^:\n]*):[A-Z]+=(.*)$", (tree / "CMakeCache.txt").read_text(), re.M))
        self.build_type = cache.get("CMAKE_BUILD_TYPE", "")
        commands = subprocess.run([cache["CMAKE_MAKE_PROGRAM"], "-C", str(tree), "-t", "commands", "korvalen"],
                                  capture_output=True, text=True, timeout=TIMEOUT)
        if commands.returncode:
            raise AssertionError(f"ninja could not list the commands of {tree}: {commands.stderr}")
        self.compiles, links = [], []
        for line in commands.stdout.splitlines():
            words = shlex.split(line)
            if "-c" in words:
                self.compiles.append((pathlib.Path(words[-1]).name, words))
            elif {"-o", "korvalen"} <= set(words) or "korvalen.exe" in words:
                links.append(words)
        if not self.compiles or len(links) != 1:
            raise AssertionError(f"found {len(self.compiles)} compile lines and {len(links)} link lines in the "
                                 f"commands of korvalen in {tree}:\n{commands.stdout}")
        self.link = links[0]
        # CMake's name of the compiler (GCC's is GNU), as the configure step compared it.
        identified = [match for found in tree.glob("CMakeFiles/*/CMakeCXXCompiler.cmake")
                      for match in re.findall(r'^set\(CMAKE_CXX_COMPILER_ID "(.*)"\)$', found.read_text(), re.M)]
        if len(identified) != 1:
            raise AssertionError(f"found the compiler ids {identified} in {tree}/CMakeFiles, not one")
        self.compiler_id = identified[0]
        self.lto = sorted({word for _, words in self.compiles for word in words
                           if re.fullmatch(r"-flto(=.*)?", word)})
        cpack = dict(re.findall(r'^set\((CPACK_\w+) "(.*)"\)$', (tree / "CPackConfig.cmake").read_text(), re.M))
        self.tarball = cpack["CPACK_PACKAGE_FILE_NAME"] + ".tar.gz" if cpack.get("CPACK_GENERATOR") == "TGZ" else None
        self.triple = cache.get("KORVALEN_TARGET_TRIPLE") or subprocess.run(
            [self.compiles[0][1][0], "-dumpmachine"], check=True, capture_output=True, text=True,
            timeout=TIMEOUT).stdout.strip()


def configure(preset):
    """Configures PRESET in a fresh folder: its records, what it builds, and how long it took."""
    tree = pathlib.Path(OPTIONS.work) / preset
    shutil.rmtree(tree, ignore_errors=True)
    start = time.monotonic()
    done = subprocess.run([OPTIONS.cmake, "--preset", preset, "-B", str(tree)], cwd=OPTIONS.sources,
                          capture_output=True, text=True, timeout=TIMEOUT,
                          env={k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"})
    if done.returncode:
        raise AssertionError(f"configuring the preset {preset} failed ({done.returncode}), so its needs "
                             f"cannot be read:\n{done.stdout}{done.stderr}")
    rows = [tuple(line.split(" ", 2)) for line in (tree / RECORD).read_text().splitlines()]
    build = Build(tree)
    shutil.rmtree(tree)
    return rows, build, time.monotonic() - start


CONFIGURED = {}


def configured():
    """Every leg configured afresh, once for all the tests: (the legs, the run preset, {preset: (its
    records, its Build)})."""
    if not CONFIGURED:
        sources = pathlib.Path(OPTIONS.sources)
        found, run_preset = legs(sources)
        if not found or run_preset not in found.values():
            raise AssertionError(f"found the legs {found} in tests/run and the run command's preset "
                                 f"{run_preset} in README.md: nothing to check")
        configures = sorted(set(found.values()))
        with concurrent.futures.ThreadPoolExecutor(len(configures)) as pool:
            done = dict(zip(configures, pool.map(configure, configures)))
        for preset, (rows, _, seconds) in done.items():
            print(f"{preset}: {len(set(rows))} packages named, configured in {seconds:.1f} s")
        CONFIGURED.update(legs=found, run_preset=run_preset,
                          done={preset: (rows, build) for preset, (rows, build, _) in done.items()})
    return CONFIGURED["legs"], CONFIGURED["run_preset"], CONFIGURED["done"]


class PackageList(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.listed = package_list((pathlib.Path(OPTIONS.sources) / "tools" / "packages.txt").read_text())
        cls.legs, cls.run_preset, done = configured()
        cls.records = {preset: rows for preset, (rows, _) in done.items()}
        cls.builds = {preset: build for preset, (_, build) in done.items()}

    def test_every_leg_finds_its_packages_in_their_sets(self):
        for preset, rows in self.records.items():
            self.assertTrue(rows, f"the preset {preset} recorded no package: the records cannot be read")
        self.assertEqual(faults(self.listed, self.records, self.run_preset), [])

    def test_a_run_package_in_the_test_set_fails(self):
        needed = {package for kind, package, _ in self.records[self.run_preset] if kind == "configure"}
        self.assertIn("libgmock-dev", needed, "the run preset's GoogleMock check records no package")
        for package in sorted(needed - {"-"}):
            with self.subTest(package=package):
                moved = dict(self.listed, **{package: "test"})
                self.assertRegex("\n".join(faults(moved, self.records, self.run_preset)),
                                 rf"stops without {re.escape(package)} .* in the test set")

    def test_gcc_with_link_time_optimisation_requires_make(self):
        gcc_lto = sorted(preset for preset, build in self.builds.items() if build.compiler_id == "GNU" and build.lto)
        self.assertIn(self.run_preset, gcc_lto, "the run preset is not seen as GCC with link-time optimisation: "
                      "the compiler ids or the compile lines cannot be read")
        problems = make_faults(self.records, self.builds)
        if problems:
            self.fail("\n".join(problems))
        # Its own check: each of them, its make requirement taken away, is named.
        for preset in gcc_lto:
            with self.subTest(preset=preset):
                without = dict(self.records, **{preset: [row for row in self.records[preset] if row[1] != "make"]})
                self.assertRegex("\n".join(make_faults(without, self.builds)),
                                 rf"(?m)^{re.escape(preset)}: GCC .* does not require make")

    def test_a_deleted_line_fails(self):
        for package in sorted({row[1] for rows in self.records.values() for row in rows} - {"-"}):
            with self.subTest(package=package):
                deleted = {name: set_ for name, set_ in self.listed.items() if name != package}
                self.assertRegex("\n".join(faults(deleted, self.records, self.run_preset)),
                                 rf"{re.escape(package)} \(for .*\) is not in tools/packages.txt")


class PresetChoices(unittest.TestCase):
    """Each leg compiles and links korvalen as choices.json's presets say."""
    longMessage = False  # each failure says what is wrong in its own words

    @classmethod
    def setUpClass(cls):
        workflows, _, done = configured()
        cls.built = {workflow: done[preset][1] for workflow, preset in workflows.items()}
        cls.stated = stated_choices(pathlib.Path(OPTIONS.sources))

    def test_every_leg_builds_with_the_choices_stated(self):
        faults_found = choice_faults(self.stated, self.built)
        self.assertFalse(faults_found, "\n".join(faults_found))

    def test_a_choice_stated_otherwise_fails(self):
        """Each column's options, stated otherwise for one leg, are seen in its lines: the lines read
        hold what the data is checked against."""
        other = {"build type": ["MinSizeRel"], "optimisation": ["-Os"], "warnings": ["-Werror=all"],
                 "link-time optimisation": ["-fno-lto"], "linked": ["-static-pie"], "hardening": ["-pie"]}
        for preset in ("linux", "deb"):
            for column, options in other.items():
                with self.subTest(preset=preset, column=column):
                    stated = dict(self.stated, **{preset: dict(self.stated[preset], **{column: options})})
                    self.assertRegex("\n".join(choice_faults(stated, self.built)),
                                     rf"{preset}: .*{re.escape(STATED)}, column {column!r}, say")


class Legs(unittest.TestCase):
    """choices.json's legs are the workflow presets; each leg that publishes a tarball names it as
    choices.json names it for its triple."""
    longMessage = False

    def test_the_legs_are_the_workflow_presets(self):
        sources = pathlib.Path(OPTIONS.sources)
        workflows = presets(sources / "CMakePresets.json")["workflowPresets"]
        listed = choices.Choices(sources).legs
        problems = leg_faults(listed, workflows)
        self.assertFalse(problems, "\n".join(problems))
        # Its own check: a workflow without its leg, and a leg without its workflow, are named.
        self.assertRegex("\n".join(leg_faults(listed[1:], workflows)), rf"{listed[0]} is no leg: add it")
        self.assertRegex("\n".join(leg_faults(listed + ["linux-m68k"], workflows)), "leg linux-m68k, which is no")

    def test_each_tarball_has_its_name(self):
        workflows, _, done = configured()
        sources = pathlib.Path(OPTIONS.sources)
        told = choices.Choices(sources).tarballs()
        steps = presets(sources / "CMakePresets.json")["workflowPresets"]
        packaging = {workflow: done[preset][1] for workflow, preset in workflows.items()
                     if step(steps[workflow], "package")}
        self.assertTrue(any(build.tarball for build in packaging.values()), "no leg publishes a tarball")
        problems = tarball_faults(told, packaging)
        self.assertFalse(problems, "\n".join(problems))
        # Its own check: a tarball named otherwise, and a triple without its row, are named.
        triple = "arm-linux-gnueabihf"
        renamed = dict(told, **{triple: "korvalen-linux-armhf.tar.gz"})
        self.assertRegex("\n".join(tarball_faults(renamed, packaging)),
                         rf"publishes {re.escape(told[triple])} for {triple}, where {re.escape(choices.FILE)} names"
                         " its tarball korvalen-linux-armhf.tar.gz")
        missing = {name: tarball for name, tarball in told.items() if name != triple}
        self.assertRegex("\n".join(tarball_faults(missing, packaging)),
                         rf"for {triple}, which the targets of {re.escape(choices.FILE)} have no row for: add it")


def tarball_faults(told, packaging):
    """What the tarballs that the legs publish ({workflow: Build}) are named otherwise than TOLD."""
    problems = []
    for workflow, build in sorted(packaging.items()):
        if build.tarball is None:
            continue
        if build.triple not in told:
            problems.append(f"{workflow} publishes {build.tarball} for {build.triple}, which the targets of "
                            f"{choices.FILE} have no row for: add it")
        elif build.tarball != told[build.triple]:
            problems.append(f"{workflow} publishes {build.tarball} for {build.triple}, where {choices.FILE} "
                            f"names its tarball {told[build.triple]}")
    return problems


def main():
    global OPTIONS
    OPTIONS = parser_requiring("--sources", "--cmake", "--work").parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
