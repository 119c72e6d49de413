#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Writes a build's part of the record of what built the release (run by the build after the link):
the sources, the Debian release, the build environment as Debian's .buildinfo gives it, and the
packages that own what this build ran or linked.

Usage: build_record.py --output FILE --sources FOLDER --version VERSION --compiler PATH
                       [--program PATH|NAME]... [--linked FILE] [--source-release NAME]

The environment (Installed-Build-Depends) is every installed package of tools/packages.txt's sets
and, recursively, what they depend on (Depends, Pre-Depends; every installed alternative, and the
packages that provide a virtual one), with its version: one dpkg-query over the installed packages.
What the build ran is each --program (a path, or a name looked for on PATH), the programs that the
compiler runs (-print-prog-name, then PATH) and the interpreter of a script among them; what it
linked is each file of --linked (the link's list, notices/linked-files.txt). Each is taken by its
real path, which dpkg-query --search is asked for, and for its /bin, /sbin or /lib form too, where
Debian 12's packages list many files. A file that no package owns is named as such. FILE is
written only when it changes; its fields are deb822's, which tools/release reads.
"""

import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys

# What the compiler driver runs, asked of it by name.
COMPILER_PROGRAMS = ["cc1plus", "collect2", "lto-wrapper", "lto1", "as", "ld"]
TIMEOUT = 120


class Fault(Exception):
    pass


def run(*command):
    try:
        ran = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT)
    except OSError as error:
        raise Fault(f"could not run {command[0]}: {error.strerror}") from error
    return ran


def installed_packages():
    """{(name, arch): (version, provides, depends)} of every installed package, and the native arch."""
    arch = run("dpkg", "--print-architecture")
    if arch.returncode != 0 or not arch.stdout.strip():
        raise Fault(f"dpkg --print-architecture failed ({arch.returncode}): {arch.stderr.strip()}")
    shown = run("dpkg-query", "--show", "--showformat=${Package}\\t${Architecture}\\t${Version}\\t"
                "${db:Status-Status}\\t${Provides}\\t${Pre-Depends}, ${Depends}\\n")
    if shown.returncode != 0:
        raise Fault(f"dpkg-query --show failed ({shown.returncode}): {shown.stderr.strip()}")
    packages = {}
    for line in shown.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) != 6:
            raise Fault(f"dpkg-query --show gave a line that is not six fields: {line!r}")
        name, package_arch, version, status, provides, depends = fields
        if status == "installed":
            packages[(name, package_arch)] = (version, provides, depends)
    if not packages:
        raise Fault("dpkg-query --show named no installed package")
    return packages, arch.stdout.strip()


def atoms(field):
    """The alternatives of each relation of a Depends-like field: [[(name, arch qualifier)]]."""
    relations = []
    for relation in field.split(","):
        alternatives = []
        for alternative in relation.split("|"):
            alternative = re.sub(r"\(.*?\)|\[.*?\]|<.*?>", "", alternative).strip()
            if alternative:
                name, _, qualifier = alternative.partition(":")
                alternatives.append((name, qualifier))
        if alternatives:
            relations.append(alternatives)
    return relations


def environment(packages, native, seeds):
    """The installed packages that SEEDS (keys) are and depend on, recursively."""
    by_name, providers = {}, {}
    for key, (_, provides, _) in packages.items():
        by_name.setdefault(key[0], []).append(key)
        for relation in atoms(provides):
            for name, _ in relation:
                providers.setdefault(name, []).append(key)

    def satisfying(name, qualifier):
        found = by_name.get(name, []) + providers.get(name, [])
        if qualifier and qualifier not in ("any", "native"):
            found = [key for key in found if key[1] in (qualifier, "all")]
        return found

    taken, queue = set(), list(seeds)
    while queue:
        key = queue.pop()
        if key in taken:
            continue
        taken.add(key)
        for relation in atoms(packages[key][2]):
            for name, qualifier in relation:
                queue += satisfying(name, qualifier)
    return taken


def listed_packages(sources):
    """The package names of every set in tools/packages.txt."""
    names = []
    for line in (sources / "tools/packages.txt").read_text().splitlines():
        fields = line.split("#", 1)[0].split()
        if len(fields) >= 2:
            names.append(fields[1])
    return names


def forms(path):
    """The real path and its form below / where /usr holds it (/usr/bin/tar, /bin/tar)."""
    real = os.path.realpath(path)
    found = [real]
    if re.match(r"/usr/(s?bin|lib[^/]*)/", real):
        found.append(real[len("/usr"):])
    return found


def program_path(program):
    if os.sep in program:
        return program if os.path.exists(program) else None
    return shutil.which(program)


def interpreter(path):
    """The interpreter that a script names on its first line, or None."""
    try:
        with open(path, "rb") as data:
            first = data.readline(256)
    except OSError:
        return None
    if not first.startswith(b"#!"):
        return None
    words = first[2:].decode(errors="replace").split()
    if not words:
        return None
    if os.path.basename(words[0]) == "env" and len(words) > 1:
        return shutil.which(words[1])
    return words[0]


def owners(paths):
    """{path: [package names, arch-qualified as dpkg-query gives them]} of the paths some package owns."""
    if not paths:
        return {}
    searched = run("dpkg-query", "--search", *paths)
    # 1: some path is no package's, which is an answer too.
    if searched.returncode not in (0, 1):
        raise Fault(f"dpkg-query --search failed ({searched.returncode}): {searched.stderr.strip()}")
    found = {}
    for line in searched.stdout.splitlines():
        if line.startswith("diversion by ") or ": " not in line:
            continue
        names, path = line.split(": ", 1)
        found.setdefault(path, []).extend(name.strip() for name in names.split(","))
    return found


def shown_name(key, native):
    return key[0] if key[1] in (native, "all") else f"{key[0]}:{key[1]}"


def commit(sources):
    if not (sources / ".git").exists():
        return "none: the sources were not a git checkout"
    if not shutil.which("git"):
        return "unknown: the sources are a git checkout, but there is no git to ask"
    head = run("git", "-C", str(sources), "rev-parse", "HEAD")
    if head.returncode != 0:
        raise Fault(f"git rev-parse HEAD failed ({head.returncode}): {head.stderr.strip()}")
    changed = run("git", "-C", str(sources), "status", "--porcelain", "--untracked-files=no")
    if changed.returncode != 0:
        raise Fault(f"git status failed ({changed.returncode}): {changed.stderr.strip()}")
    return head.stdout.strip() + (" with local changes" if changed.stdout.strip() else "")


def os_release():
    fields = {}
    for name in ("/etc/os-release", "/usr/lib/os-release"):
        if os.path.exists(name):
            for line in pathlib.Path(name).read_text().splitlines():
                key, _, value = line.partition("=")
                fields[key] = value.strip().strip("'\"")
            break
    return fields


def field(name, lines):
    """A deb822 field: its value on the line, or, for a list, each entry on a line of its own."""
    if isinstance(lines, str):
        return f"{name}: {lines}\n"
    return f"{name}:\n" + "".join(f" {line}\n" for line in lines)


def record(options):
    packages, native = installed_packages()
    programs = []
    for program in options.program:
        path = program_path(program)
        if path is None:
            raise Fault(f"no program {program} to record")
        programs.append(path)
    for name in COMPILER_PROGRAMS:
        asked = run(options.compiler, f"-print-prog-name={name}")
        if asked.returncode != 0:
            raise Fault(f"{options.compiler} -print-prog-name={name} failed: {asked.stderr.strip()}")
        path = program_path(asked.stdout.strip())
        if path:  # a compiler that runs no such program (clang has no cc1plus) answers with the name
            programs.append(path)
    programs.append(options.compiler)
    programs += [found for found in map(interpreter, programs) if found and os.path.exists(found)]
    used = sorted({os.path.realpath(path) for path in programs})
    if options.linked:
        used += sorted(set(pathlib.Path(options.linked).read_text().splitlines()) - {""} - set(used))
    owned = owners(sorted({form for path in used for form in forms(path)}))
    marked, unowned = set(), []
    for path in used:
        names = next((owned[form] for form in forms(path) if form in owned), None)
        if not names:
            unowned.append(path)
            continue
        for name in names:
            bare, _, arch = name.partition(":")
            keys = [key for key in packages if key[0] == bare and (not arch or key[1] == arch)]
            if len(keys) != 1:
                raise Fault(f"{path} belongs to {name}, which dpkg-query --show does not name once as installed")
            marked.add(keys[0])
    seeds = {key for name in listed_packages(options.sources) for key in packages if key[0] == name}
    whole = environment(packages, native, seeds | marked)

    def entries(keys):
        return sorted(f"{shown_name(key, native)} (= {packages[key][0]})" for key in keys)

    release = os_release()
    text = field("Source", "korvalen") + field("Version", options.version)
    text += field("Source-Commit", commit(options.sources))
    if options.source_release:
        text += field("Source-Release", options.source_release)
    text += field("Build-Origin", release.get("NAME", "unknown"))
    text += field("Build-Distribution", release.get("VERSION_CODENAME", "unknown"))
    text += field("Build-Architecture", native)
    environment_entries = entries(whole)
    text += field("Installed-Build-Depends", [entry + "," for entry in environment_entries[:-1]]
                  + environment_entries[-1:])
    text += field("Built-With", entries(marked))
    if unowned:
        text += field("Not-From-A-Package", unowned)
    output = pathlib.Path(options.output)
    if not output.exists() or output.read_text() != text:
        output.write_text(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", required=True)
    parser.add_argument("--sources", required=True, type=pathlib.Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--program", action="append", default=[])
    parser.add_argument("--linked")
    parser.add_argument("--source-release")
    options = parser.parse_args()
    try:
        record(options)
    except (Fault, OSError) as error:
        print(f"build_record.py: no record of what built korvalen: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
