# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""The project's intended choices, as tools/choices.json states them: read by tests/run (the legs),
tools/docs (the documents' tables) and the tests that hold the builds to them
(tests/setup/test_package_list.py).

choices.json holds:
  legs     the legs of tests/run, in the order they run, each with what it proves in a few words
           and its time, measured from empty build folders on 15 cores;
  presets  rows of presets that build korvalen alike, each with its build type and the options its
           compile and link lines hold of each kind (COLUMNS);
  targets  a row a GNU triple that a tarball is published for: the processor's part of the
           tarball's name, and the words the README gives the processor in its table and in its
           sentence of what korvalen runs on.
"""

import json
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
FILE = "tools/choices.json"
# A row of presets: its build type, then the options of each kind, in the documents' order.
COLUMNS = ("build type", "optimisation", "warnings", "link-time optimisation", "linked", "hardening")
TARGET_FIELDS = ("triple", "tarball", "processor", "runs on")


class Choices:
    """choices.json, read and checked for its own shape: a fault raises ValueError naming it."""

    def __init__(self, root=ROOT):
        self.root = pathlib.Path(root)
        path = self.root / FILE
        try:
            data = json.loads(path.read_text(encoding="utf-8"))
        except (OSError, ValueError) as error:
            raise ValueError(f"{FILE} cannot be read: {error}") from None
        self.legs = [entry["leg"] for entry in data["legs"]]
        self.proves = {entry["leg"]: entry["proves"] for entry in data["legs"]}
        # Measured: a run from empty build folders, on 15 cores with nothing else running.
        self.times = {entry["leg"]: entry["time"] for entry in data["legs"]}
        self.rows = data["presets"]
        self.targets = data["targets"]
        self._check()

    def _check(self):
        repeated = sorted({leg for leg in self.legs if self.legs.count(leg) > 1})
        if repeated:
            raise ValueError(f"{FILE}: the legs {', '.join(repeated)} are listed twice")
        seen = set()
        for row in self.rows:
            if sorted(row) != sorted(("presets",) + COLUMNS):
                raise ValueError(f"{FILE}: the presets' row {row.get('presets')} has the fields {sorted(row)}, "
                                 f"not presets and {', '.join(COLUMNS)}")
            for preset in row["presets"]:
                if preset in seen:
                    raise ValueError(f"{FILE}: the preset {preset} has two rows")
                seen.add(preset)
        triples = [target.get("triple") for target in self.targets]
        for target in self.targets:
            if sorted(target) != sorted(TARGET_FIELDS):
                raise ValueError(f"{FILE}: the target {target.get('triple')} has the fields {sorted(target)}, "
                                 f"not {', '.join(TARGET_FIELDS)}")
            if triples.count(target["triple"]) > 1:
                raise ValueError(f"{FILE}: the triple {target['triple']} has two rows")

    def choices(self):
        """{preset: {column: the build type, or the options of that kind}}."""
        return {preset: {column: row[column] for column in COLUMNS} for row in self.rows for preset in row["presets"]}

    def version(self):
        """The version that CMakeLists.txt's project() gives."""
        found = re.search(r"^project\(\w+ VERSION (\S+)", (self.root / "CMakeLists.txt").read_text(), re.M)
        if not found:
            raise ValueError("CMakeLists.txt has no project(NAME VERSION ...)")
        return found[1]

    def tarballs(self):
        """{triple: the name of its tarball}, in this version."""
        version = self.version()
        return {target["triple"]: f"korvalen-{version}-linux-{target['tarball']}.tar.gz" for target in self.targets}

