#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Checks tools/packages.txt against what the legs of tests/run need, whatever this machine has.

Usage: test_package_list.py --sources FOLDER --cmake PATH --work FOLDER

The legs are the workflow presets that tests/run names. Each leg's configure preset is configured
afresh in a folder of its own under --work, and cmake/require.cmake records there, in
required-packages.txt, every package that the step names, found or not ("KIND PACKAGE WHAT": KIND
"configure" when the step stops without it, "optional" when it goes on and a test needs it). Every
package named must be in the list; and what the configure step of the README's run command
(`tools/setup run && cmake --preset NAME`) stops without must be in the run set, which is all that
command installs. The other legs run after `tools/setup test`, which installs both sets.
"""

import argparse
import concurrent.futures
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time
import unittest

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


def presets(path: pathlib.Path, seen=None):
    """Every preset of a presets file and the files it includes: {kind: {name: preset}}."""
    seen = set() if seen is None else seen
    if path in seen:
        return {}
    seen.add(path)
    data = json.loads(path.read_text())
    found = {}
    for included in data.get("include", []):
        for kind, named in presets((path.parent / included).resolve(), seen).items():
            found.setdefault(kind, {}).update(named)
    for kind, items in data.items():
        if kind.endswith("Presets") and isinstance(items, list):
            found.setdefault(kind, {}).update({item["name"]: item for item in items})
    return found


def legs(sources: pathlib.Path):
    """The legs of tests/run, {workflow: its configure preset}, and the README's run preset."""
    workflows = presets(sources / "CMakePresets.json").get("workflowPresets", {})
    script = (sources / "tests" / "run").read_text()
    named = {name: next(step["name"] for step in workflow["steps"] if step["type"] == "configure")
             for name, workflow in workflows.items()
             if re.search(rf"(?<![\w-]){re.escape(name)}(?![\w-])", script)}
    command = re.search(r"tools/setup run && cmake --preset (\S+)", (sources / "README.md").read_text())
    return named, command and command.group(1)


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


def configure(preset):
    """Configures PRESET in a fresh folder: its records, and how long it took."""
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
    shutil.rmtree(tree)
    return rows, time.monotonic() - start


class PackageList(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        sources = pathlib.Path(OPTIONS.sources)
        cls.listed = package_list((sources / "tools" / "packages.txt").read_text())
        cls.legs, cls.run_preset = legs(sources)
        if not cls.legs or cls.run_preset not in cls.legs.values():
            raise AssertionError(f"found the legs {cls.legs} in tests/run and the run command's preset "
                                 f"{cls.run_preset} in README.md: nothing to check")
        configures = sorted(set(cls.legs.values()))
        with concurrent.futures.ThreadPoolExecutor(len(configures)) as pool:
            done = dict(zip(configures, pool.map(configure, configures)))
        for preset, (rows, seconds) in done.items():
            print(f"{preset}: {len(set(rows))} packages named, configured in {seconds:.1f} s")
        cls.records = {preset: rows for preset, (rows, _) in done.items()}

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

    def test_a_deleted_line_fails(self):
        for package in sorted({row[1] for rows in self.records.values() for row in rows} - {"-"}):
            with self.subTest(package=package):
                deleted = {name: set_ for name, set_ in self.listed.items() if name != package}
                self.assertRegex("\n".join(faults(deleted, self.records, self.run_preset)),
                                 rf"{re.escape(package)} \(for .*\) is not in tools/packages.txt")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    for option in ("--sources", "--cmake", "--work"):
        parser.add_argument(option, required=True)
    OPTIONS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
