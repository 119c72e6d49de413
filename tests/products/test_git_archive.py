#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Builds the sources as a forge's generated archive of a commit holds them (`git archive`: no
history, no MANIFEST), and checks that they are the sources of a clone of that commit.

Usage: test_git_archive.py --sources FOLDER --work FOLDER --cmake PATH --ctest PATH --git PATH

The commit is the sources' HEAD. The archive's tree and the clone it is held against (git clone,
checked out at that commit) both come from it, and neither holds the sources' uncommitted edits,
which a checkout's own release takes (git ls-files, as the working tree has them): so the test says
the same with or without them.
1. In the tree, build folders are planted, as distributions name them and of a random name, at its
   top and deep inside, configured (CMakeCache.txt) or being configured (CMakeFiles alone), and
   build/ with logs, which is not a build folder itself. The tree's list of sources (the copy that
   the build's own rule makes, source_copy.py) must be the clone's. Each file name that a list
   cannot hold, a tree built in itself and one without CMakeLists.txt must stop the listing with
   the reason. A folder named build below the top, which is no build folder, is sources: a file
   planted in one must be listed too (and is taken away before the tree is built).
2. The tree, those folders still in it, is configured with the linux preset in a build folder of a
   random name inside it, with no repository above it and no SOURCE_DATE_EPOCH, as a forge's user
   builds it. Built, it runs the product tests, which read the sources' list; products.distributions
   apart, which builds only the release made there, compared next, and products.unprivileged_build
   and products.cross_without_emulator, whole plain builds of the same list. They must pass, and this test
   must skip there. The source release made there must be, byte for byte, the one that the clone's
   own release script (cmake/source_release.cmake, which its package step runs) makes of the clone
   at that build's moment; and after the tests the tree's list must still be the clone's.
Skipped (status 77) when the sources are not a git checkout (a source release, or such a tree).
"""

import os
import pathlib
import re
import secrets
import shutil
import subprocess
import sys
import tarfile

sys.dont_write_bytecode = True  # importing the helpers writes nothing into the sources
from build_step import run_step  # noqa: E402
from command_line import parser_requiring  # noqa: E402
from source_copy import copy_sources  # noqa: E402
from verdict import verdict  # noqa: E402

SKIP = 77
TIMEOUT = {"git": 60, "configure": 180, "build": 600, "tests": 600, "release": 120}

# Build folders planted in the tree: (folder, what in it marks it one). Debian's and Fedora's
# names, configured and still being configured (CMake writes CMakeFiles first, the cache last), a
# random name with only a cache, one deep inside the tree.
RANDOM = secrets.token_hex(4)
BUILD_FOLDERS = [
    ("obj-x86_64-linux-gnu", ["CMakeCache.txt", "CMakeFiles/"]),
    ("redhat-linux-build", ["CMakeFiles/"]),
    (f"b{RANDOM}", ["CMakeCache.txt"]),
    (f"tests/products/obj-{RANDOM}", ["CMakeFiles/"]),
]
# What a build folder holds besides, and build/ (the presets' folders, tests/run's logs) at the top.
BUILT = ["build.ninja", "korvalen", "tests/unit_tests"]
LOGS = "build/logs/linux.log"
# A file in a folder named build below the top, which CMake has not configured: a source file.
KEPT = "doc/build/notes.txt"
# Added to the tree one at a time (with a "-", taken away), each must stop the listing: (name,
# what the refusal says). With no CMakeLists.txt either, nothing says that the tree is the sources.
REFUSED = [
    ("-CMakeLists.txt", "neither a git checkout nor a source release"),
    ("tests/semi;colon", "cannot be listed"),
    ("tests/open[bracket", "cannot be listed"),
    ("tests/close]bracket", "cannot be listed"),
    ("tests/back\\slash", "cannot be listed"),
    ('tests/double"quote', "cannot be listed"),
    ("tests/line\nend", "cannot be listed"),
    ("tests/tab\tstop", "cannot be listed"),
    ("CMakeCache.txt", "built in itself"),
    ("CMakeFiles/", "built in itself"),
]
# ctest's line for each test: "12/50 Test #12: NAME ....   Passed    0.39 sec".
TEST_RESULT = re.compile(r"^ *\d+/\d+ Test +#\d+: (\S+) \.*\s*(?:\*\*\*)?(\S.*?) +[\d.]+ sec$", re.M)


def run(what, *command, **options):
    """Runs a step that must succeed in its time (build_step.py)."""
    return run_step(what, command, TIMEOUT[what], **options)


def make(tree: pathlib.Path, name: str):
    """The file NAME in the tree, or with a trailing slash the folder, and the folders above it."""
    path = tree / name
    if name.endswith("/"):
        path.mkdir(parents=True, exist_ok=True)
    else:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"built\n")


def listed(cmake, tree, copy):
    """The sources' list that the build's rule gives for the tree (its copy's MANIFEST)."""
    copy_sources(cmake, tree, copy)
    names = (copy / "MANIFEST").read_text().splitlines()
    shutil.rmtree(copy)
    return names


def differences(names, expected, what, whose="the clone's"):
    """How the list NAMES differs from EXPECTED (WHOSE list), as failures."""
    gained, lost = sorted(set(names) - set(expected)), sorted(set(expected) - set(names))
    failures = [f"{what} takes {name}, which {whose} does not" for name in gained]
    failures += [f"{what} lacks {name}, which {whose} holds" for name in lost]
    if not failures and names != expected:
        failures.append(f"{what} is not in {whose} order")
    return failures


def main():
    parser = parser_requiring("--sources", "--work", "--cmake", "--ctest")
    parser.add_argument("--git", default="")
    options = parser.parse_args()

    sources, work = pathlib.Path(options.sources).resolve(), pathlib.Path(options.work).resolve()
    if not (sources / ".git").exists():
        print(f"SKIP: {sources} is not a git checkout (it has no .git): there is no commit to archive")
        return SKIP
    if not options.git:
        sys.exit("FAIL: git is missing: Debian's package git gives it (tools/setup test installs it)")
    git = options.git
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    # No repository above the tree (the sources' own holds the work folder), no moment given,
    # Python's bytecode written where a script is imported from, so that a test that writes into the
    # sources is seen, and none of the leg's parallel level for the tree's ctest or its tests.
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("SOURCE_DATE_EPOCH", "PYTHONDONTWRITEBYTECODE", "CTEST_PARALLEL_LEVEL")
                   and not name.startswith("GIT_")}
    environment["GIT_CEILING_DIRECTORIES"] = str(work)

    commit = run("git", git, "-C", str(sources), "rev-parse", "--verify", "HEAD^{commit}",
                 env=environment).stdout.strip()
    # --shared reads the commit from the sources' own objects, so it need be on no branch.
    clone = work / "clone"
    run("git", git, "clone", "--quiet", "--shared", "--no-checkout", str(sources), str(clone), env=environment)
    run("git", git, "-C", str(clone), "checkout", "--quiet", "--detach", commit, env=environment)
    # The archive as a forge serves it, in a folder named after the commit, unpacked.
    tree = work / f"korvalen-{commit[:12]}"
    archive = work / "archive.tar"
    with archive.open("wb") as output:
        subprocess.run([git, "-C", str(sources), "archive", "--format=tar", f"--prefix={tree.name}/", commit],
                       stdout=output, check=True, timeout=TIMEOUT["git"], env=environment)
    with tarfile.open(archive) as unpacked:
        unpacked.extractall(work, **({"filter": "data"} if hasattr(tarfile, "data_filter") else {}))
    archive.unlink()
    for folder, mark in ((tree, ".git"), (tree, "MANIFEST")):
        if (folder / mark).exists():
            sys.exit(f"FAIL: the archive's tree holds {mark}: it is not the tree this test is about")
    found = subprocess.run([git, "-C", str(tree), "rev-parse", "--git-dir"], env=environment,
                           capture_output=True, timeout=TIMEOUT["git"])
    if found.returncode == 0:
        sys.exit(f"FAIL: git finds a repository for the archive's tree: {found.stdout.decode().strip()}")

    failures = []
    expected = listed(options.cmake, clone, work / "listed")
    print(f"the clone of {commit[:12]}: {len(expected)} source files")

    # 1. Build folders of every name, anywhere, are not sources.
    for folder, marks in BUILD_FOLDERS:
        for name in marks + BUILT:
            make(tree, f"{folder}/{name}")
    make(tree, LOGS)
    make(tree, KEPT)
    names = listed(options.cmake, tree, work / "listed")
    failures += differences(names, sorted(expected + [KEPT]), "the archive's list, with build folders in the tree",
                            "the clone's, with a source in a folder named build below the top (no build folder),")
    print(f"the archive's tree with {len(BUILD_FOLDERS)} build folders and build/: {len(names)} source files")
    for name, reason in REFUSED:
        path, aside = tree / name.lstrip("-").rstrip("/"), work / "aside"
        path.rename(aside) if name.startswith("-") else make(tree, name)
        refused = None
        try:
            copy_sources(options.cmake, tree, work / "listed")
        except subprocess.CalledProcessError as error:
            refused = error.stderr
        shutil.rmtree(work / "listed", ignore_errors=True)
        if name.startswith("-"):
            aside.rename(path)
        else:
            shutil.rmtree(path) if path.is_dir() else path.unlink()
        if refused is None:
            failures.append(f"the tree's list takes {name!r}, which it must refuse")
        elif reason not in refused:
            failures.append(f"the tree's list refuses {name!r} without saying it {reason}:\n{refused}")
        else:
            print(f"refused {name!r}: {' '.join(refused.split('(message):')[-1].split())[:160]}")
    if failures:
        print("FAIL:\n  " + "\n  ".join(failures))
        return 1
    shutil.rmtree((tree / KEPT).parent)

    # 2. Built and tested there, as a forge's user does.
    build = tree / f"obj-{secrets.token_hex(4)}"
    run("configure", options.cmake, "--preset", "linux", "-B", str(build), cwd=tree, env=environment)
    run("build", options.cmake, "--build", str(build), env=environment)
    tested = run("tests", options.ctest, "--test-dir", str(build), "--output-on-failure",
                 "--parallel", str(len(os.sched_getaffinity(0))), "--tests-regex", r"^products\.",
                 "--exclude-regex", r"^products\.(distributions|unprivileged_build|cross_without_emulator)$",
                 check=False, env=environment)
    results = dict(TEST_RESULT.findall(tested.stdout))
    print(f"the product tests in {tree.name}/{build.name}, status {tested.returncode}:")
    for name, result in sorted(results.items()):
        print(f"  {name}: {result}")
    itself = results.pop("products.git_archive", None)
    failed = sorted(name for name, result in results.items() if result != "Passed")
    inner = []
    if itself != "Skipped":
        inner.append(f"this test does not skip in the archive's tree: {itself}")
    if failed or "products.package" not in results:
        inner.append(f"the product tests do not all pass in the archive's tree: {failed}")
    elif tested.returncode and itself == "Skipped":
        inner.append(f"ctest ends with status {tested.returncode} in the archive's tree")
    if inner:
        failures += inner
        print(tested.stdout, tested.stderr, sep="")

    # The clone's release, at the moment of the tree's build (cpack_options.cmake gives it cpack).
    moment = re.search(r'set\(ENV\{SOURCE_DATE_EPOCH\} "(\d+)"\)', (build / "cpack_options.cmake").read_text())
    release = re.search(r'set\(CPACK_KORVALEN_RELEASE "([^"]+)"\)', (build / "CPackConfig.cmake").read_text())
    if not moment or not release:
        sys.exit(f"FAIL: {build} names no moment or no source release for its packages")
    made = work / "clone-release"
    run("release", options.cmake, f"-DCPACK_TEMPORARY_DIRECTORY={made}/cpack/_CPack_Packages",
        f"-DCPACK_PACKAGE_DIRECTORY={made}", f"-DCPACK_KORVALEN_SOURCES={clone}",
        f"-DCPACK_KORVALEN_RELEASE={release[1]}", "-P", str(clone / "cmake" / "source_release.cmake"),
        env=dict(environment, SOURCE_DATE_EPOCH=moment[1]))
    theirs, ours = made / f"{release[1]}.tar.gz", build / "packages" / f"{release[1]}.tar.gz"
    if not ours.is_file():
        failures.append(f"the archive's tree made no source release {ours.name}")
    elif ours.read_bytes() != theirs.read_bytes():
        failures.append(f"{ours} is not the clone's {theirs}")
    else:
        print(f"{ours.name}: {ours.stat().st_size} bytes, the same as the clone's")

    # The tests wrote nothing into the sources, where the next release would take it.
    names = listed(options.cmake, tree, work / "listed")
    failures += differences(names, expected, "the archive's list after its tests")

    return verdict(failures, work, f"the archive of {commit[:12]} lists and releases the clone's sources")


if __name__ == "__main__":
    sys.exit(main())
