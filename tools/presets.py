# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Reads CMake's presets as cmake does, for the tools and tests that need to know the legs: every
preset of a presets file and the files it includes, a configure preset's fields through what it
inherits, and its build folder."""

import json
import pathlib
import re


class PresetsError(ValueError):
    """A presets file that cannot be read, or a preset that cannot be resolved: PATH is the file."""

    def __init__(self, path, fault):
        super().__init__(f"{path}: {fault}")
        self.path, self.fault = path, fault


def presets(path: pathlib.Path, seen=None, files=None):
    """Every preset of a presets file and the files it includes: {kind: {name: preset}}, in the
    order read (an included file's presets before the including file's own). FILES, if given, is
    filled alike with the file of each: {kind: {name: path}}."""
    seen = set() if seen is None else seen
    files = {} if files is None else files
    if path in seen:
        return {}
    seen.add(path)
    try:
        data = json.loads(path.read_text())
    except OSError as error:
        raise PresetsError(path, f"cannot read it: {error.strerror}") from error
    except ValueError as error:
        raise PresetsError(path, f"not JSON: {error}") from error
    found = {}
    for included in data.get("include", []):
        for kind, named in presets((path.parent / included).resolve(), seen, files).items():
            found.setdefault(kind, {}).update(named)
    for kind, items in data.items():
        if kind.endswith("Presets") and isinstance(items, list):
            found.setdefault(kind, {}).update({item["name"]: item for item in items})
            files.setdefault(kind, {}).update({item["name"]: path for item in items})
    return found


def inherited(named, name, key):
    """The field KEY of the preset NAME among NAMED ({name: preset}), its own or else that of the
    first preset it inherits from that has it, as cmake resolves it; None when none has it."""
    seen = set()

    def find(name):
        if name in seen or name not in named:
            return None
        seen.add(name)
        preset = named[name]
        if key in preset:
            return preset[key]
        parents = preset.get("inherits", [])
        for parent in [parents] if isinstance(parents, str) else parents:
            value = find(parent)
            if value is not None:
                return value
        return None

    return find(name)


def cache_variable(named, name, variable):
    """The cache variable VARIABLE of the preset NAME among NAMED, as cmake merges a preset's
    cacheVariables with those it inherits: its own, else the first inherited one's; None if none."""
    preset = named.get(name, {})
    if variable in preset.get("cacheVariables", {}):
        return preset["cacheVariables"][variable]
    parents = preset.get("inherits", [])
    for parent in [parents] if isinstance(parents, str) else parents:
        value = cache_variable(named, parent, variable)
        if value is not None:
            return value
    return None


def step(workflow, kind):
    """The name of the preset that a workflow preset's step of KIND (configure, build, test,
    package) runs, or None when it has no such step."""
    return next((each.get("name") for each in workflow.get("steps", []) if each.get("type") == kind), None)


# The macros of a binaryDir that the presets use; any other is refused rather than guessed.
MACRO = re.compile(r"\$(?:env|penv)?\{([^}]*)\}")


def binary_dir(sources: pathlib.Path, configure, name):
    """The build folder of the configure preset NAME of CONFIGURE ({name: preset}) of the sources
    in SOURCES, ${sourceDir} and ${presetName} expanded; a ValueError says why there is none."""
    if name not in configure:
        raise ValueError(f"no configure preset {name}")
    value = inherited(configure, name, "binaryDir")
    if value is None:
        raise ValueError(f"configure preset {name} has no binaryDir, of its own or inherited")
    macros = {"sourceDir": str(sources), "presetName": name}

    def expand(match):
        if match[0].startswith("${") and match[1] in macros:
            return macros[match[1]]
        raise ValueError(f"configure preset {name}'s binaryDir {value!r} holds {match[0]},"
                         " which only ${sourceDir} and ${presetName} may")

    # A relative folder is below the sources, as cmake takes it.
    return sources / MACRO.sub(expand, value)
