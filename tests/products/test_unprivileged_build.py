#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Builds, tests and packages the sources as Gentoo's and Nix's sandboxes do: as a user who is not
root, from sources that cannot be written, in a build folder elsewhere.

Usage: test_unprivileged_build.py --sources FOLDER --cmake PATH --ctest PATH --generator NAME
                                  --version VERSION --setpriv PATH

The sources are copied as a source release holds them, every file 0444 (the scripts too, so that no
test relies on a source file's execute bit) and every folder 0555, which is checked, into a
temporary folder, beside the user's own home and build folder (unprivileged.py). First the user is
shown to be uid and gid 65534 with no other group, and to be able to write nothing of the copy. As
that user, a plain `cmake -S SOURCES -B BUILD`, then the build, then ctest: every test that a plain
build configures must pass. Then the package target, as that user: every entry of each tarball
published (the binary tarball and the source release) must be owned by 0/0 and name no user or
group, as when root packs it; and every file of the build folder is the user's. Skipped (status 77)
when not root, which cannot become another user; a missing setpriv fails.
"""

import os
import pathlib
import re
import subprocess
import sys
import tarfile
import tempfile

sys.dont_write_bytecode = True  # importing the helpers writes nothing into the sources
from build_step import run_step  # noqa: E402
from command_line import parser_requiring  # noqa: E402
import unprivileged  # noqa: E402

SKIP = 77
TIMEOUT = {"configure": 180, "build": 600, "tests": 600, "package": 120}
# ctest's line for each test: "12/50 Test #12: NAME ....   Passed    0.39 sec".
TEST_RESULT = re.compile(r"^ *\d+/\d+ Test +#\d+: (\S+) \.*\s*(?:\*\*\*)?(\S.*?) +[\d.]+ sec$", re.M)
SHOWN = 10  # offending entries named at most, of each kind


def fail(message: str):
    sys.exit(f"FAIL: {message}")


def step(options, home, what, *command, **extra):
    """Runs a step as the user; it must succeed in its time (build_step.py)."""
    line, environment = unprivileged.as_user(options.setpriv, home, command, os.environ.get("PATH", os.defpath))
    return run_step(what, line, TIMEOUT[what], env=environment, **extra)


def reachable(folder: pathlib.Path):
    """Fails unless every folder above FOLDER lets others through, as the user must go."""
    for above in folder.parents:
        if not above.stat().st_mode & 0o001:
            fail(f"{above} lets no other user through, so uid {unprivileged.USER} cannot reach {folder}: "
                 "give TMPDIR a folder that every user can reach")


def not_read_only(folder: pathlib.Path):
    """The entries under FOLDER, itself included, whose mode is not a read-only copy's."""
    loose = []
    for entry in [folder, *folder.rglob("*")]:
        if entry.is_symlink():
            continue
        mode = entry.stat().st_mode & 0o7777
        if mode != (unprivileged.READ_ONLY_FOLDER if entry.is_dir() else unprivileged.READ_ONLY_FILE):
            loose.append(f"{entry.relative_to(folder.parent)} {mode:04o}")
    return loose


def foreign_owners(archive: pathlib.Path):
    """The entries of the tarball ARCHIVE not owned by 0/0 with empty names, with their owners."""
    with tarfile.open(archive) as packed:
        return [f"{member.name} {member.uid}/{member.gid} {member.uname!r}/{member.gname!r}"
                for member in packed if (member.uid, member.gid, member.uname, member.gname) != (0, 0, "", "")]


def check_packages(packages: pathlib.Path, version: str):
    """Every tarball that the package target published is owned by root, with no names."""
    sums = packages / "SHA256SUMS"
    if not sums.is_file():
        fail(f"the package target published no {sums}")
    names = sorted(line.split()[-1].lstrip("*") for line in sums.read_text().splitlines() if line.strip())
    tarballs = [name for name in names if name.endswith(".tar.gz")]
    source_release = f"korvalen-{version}.tar.gz"
    binary = [name for name in tarballs if re.fullmatch(rf"korvalen-{re.escape(version)}-linux-[^/]+\.tar\.gz", name)]
    if source_release not in tarballs or not binary:
        fail(f"the package target published {names}: not the source release {source_release} and a "
             f"binary tarball korvalen-{version}-linux-ARCH.tar.gz")
    failures = []
    for name in tarballs:
        wrong = foreign_owners(packages / name)
        if wrong:
            failures.append(f"{name}: {len(wrong)} entries not owned by 0/0 with empty names, as packed "
                            f"by uid {unprivileged.USER}: " + "; ".join(wrong[:SHOWN]))
        else:
            print(f"{name}: every entry 0/0, no user or group name")
    return failures


def main():
    parser = parser_requiring("--sources", "--cmake", "--ctest", "--generator", "--version")
    parser.add_argument("--setpriv", default="")
    options = parser.parse_args()

    reason = unprivileged.cannot_switch()
    if reason:
        print(f"SKIP: {reason}")
        return SKIP
    if not options.setpriv:
        fail("setpriv, which runs the build as another user, is missing: Debian's package util-linux "
             "gives it (tools/setup test installs it)")

    with tempfile.TemporaryDirectory(prefix="korvalen-unprivileged-") as made:
        work = pathlib.Path(made)
        work.chmod(0o755)
        reachable(work)
        sources, build = work / "sources", unprivileged.folder_for_user(work / "build")
        home = unprivileged.home_for_user(work / "home")
        try:
            copied = unprivileged.read_only_copy(options.cmake, pathlib.Path(options.sources), sources)
        except subprocess.CalledProcessError as error:
            fail(f"the sources could not be copied (status {error.returncode}):\n{error.stdout}{error.stderr}")
        loose = not_read_only(sources)
        if loose:
            fail(f"{len(loose)} entries of the copy are not read-only (files "
                 f"{unprivileged.READ_ONLY_FILE:04o}, folders {unprivileged.READ_ONLY_FOLDER:04o}): "
                 + ", ".join(loose[:SHOWN]))
        print(f"read-only copy: {copied}")

        # Who the commands run as, and what of the copy they could write.
        path = os.environ.get("PATH", os.defpath)
        expected = f"{unprivileged.USER} {unprivileged.GROUP} {unprivileged.GROUP}"
        said = unprivileged.identity(options.setpriv, home, path)
        if said != expected:
            fail(f"the commands run as uid, gid and groups {said!r}, not the unprivileged {expected!r}")
        open_to_write = unprivileged.writable(options.setpriv, home, path, sources)
        if open_to_write:
            fail(f"uid {unprivileged.USER} can write {len(open_to_write)} entries of the read-only copy: "
                 + ", ".join(open_to_write[:SHOWN]))
        print(f"as uid, gid and groups {said}, with nothing of the copy writable")

        # The plain build, as a packager's sandbox makes it, and its tests.
        step(options, home, "configure", options.cmake, "-S", sources, "-B", build, "-G", options.generator)
        step(options, home, "build", options.cmake, "--build", build)
        tested = step(options, home, "tests", options.ctest, "--output-on-failure",
                      "--parallel", str(len(os.sched_getaffinity(0))), cwd=build)
        results = dict(TEST_RESULT.findall(tested.stdout))
        passed = sorted(name for name, result in results.items() if result == "Passed")
        others = sorted(f"{name}: {result}" for name, result in results.items() if result != "Passed")
        if not passed or any(not line.endswith(": Skipped") for line in others):
            fail(f"the plain build's tests do not all pass as uid {unprivileged.USER}: {others or 'none ran'}\n"
                 f"{tested.stdout}")
        print(f"{len(passed)} tests of the plain build passed as uid {unprivileged.USER}"
              + (f"; skipped, each with its reason: {', '.join(others)}" if others else ""))

        # Its packages, made by the same user.
        step(options, home, "package", options.cmake, "--build", build, "--target", "package")
        failures = check_packages(build / "packages", options.version)

        # Everything in the build folder was made by the user, not by a step that ran as root.
        foreign = [str(entry.relative_to(build)) for entry in build.rglob("*")
                   if entry.lstat().st_uid != unprivileged.USER]
        if foreign:
            failures.append(f"{len(foreign)} entries of the build folder are not uid {unprivileged.USER}'s: "
                            + ", ".join(foreign[:SHOWN]))
        if failures:
            fail("\n  ".join(["", *failures]))
    print(f"PASS: built, tested and packaged as uid {unprivileged.USER} from read-only sources")
    return 0


if __name__ == "__main__":
    sys.exit(main())
