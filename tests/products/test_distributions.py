#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Packages the source release as Debian and an RPM distribution do, with their own tools, offline.

Usage: test_distributions.py --release TARBALL --fixtures FOLDER --work FOLDER --version VERSION
                             --release-date YYYY-MM-DD --tool NAME=PATH...

FOLDER (distro/) holds a minimal Debian packaging (debian/) and an RPM build file
(korvalen.rpm.in), whose version and date the test writes from VERSION and the release date. Three builds run at once, each
in its own folder and with no network (unshare --net):
- dpkg-buildpackage -us -uc -b of the unpacked release with that debian/ in it, whose rules are
  dh's sequence with the cmake build system and all of Debian's hardening, nothing else: it must
  run the tests and make korvalen's .deb and its -dbgsym package, which holds the debugging
  information of the executable by its build ID; the executable in the .deb is linked
  dynamically, and hardening-check finds it a position-independent executable with stack
  protection, read-only relocations and immediate binding; lintian --pedantic -I reports no tag
  (the fixture overrides those about its own debian/ files, each with its reason);
- the same with DEB_BUILD_OPTIONS=nocheck: no test runs, the package is made;
- rpmbuild --nodeps -bb of that file: plain cmake, cmake --build, ctest and cmake --install with
  DESTDIR, with Fedora's compiler flags and debug packages: its %check runs the tests, a debuginfo
  package holds the executable's debugging information, and a debugsource package the sources
  that it names: every .cpp file of frame/ and src/ in the release (less another system's,
  *_win32.cpp), and of the project's headers that they include (with quotes, and so on) those
  that the debugging information names, and nothing else.
Skipped (status 77) when the builds cannot be cut off from the network here.
"""

import argparse
import datetime
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

sys.dont_write_bytecode = True  # importing the helpers writes nothing into the sources
from build_step import end_step, run_step, start_step, stop  # noqa: E402
from build_warnings import refuse_warnings  # noqa: E402
from command_line import parser_requiring  # noqa: E402

OPTIONS = argparse.Namespace()
SKIP = 77
BUILD_TIMEOUT = 900  # seconds for a whole package build
TIMEOUT = 300  # seconds for any other tool
# What each tool comes with, for the message when it is missing.
TOOLS = {"dpkg-buildpackage": "dpkg-dev", "dh": "debhelper", "lintian": "lintian",
         "hardening-check": "devscripts", "rpmbuild": "rpm", "eu-strip": "elfutils", "unshare": "util-linux",
         "readelf": "binutils", "cpio": "cpio", "rpm2cpio": "rpm2cpio"}
# The builder's environment that would change what the distributions' tools do.
FOREIGN = re.compile(r"^(CMAKE_|CTEST_|DEB_|DH_|DPKG_|RPM_|SOURCE_DATE_EPOCH$|MAKEFLAGS$|MFLAGS$|"
                     r"(CC|CXX|CFLAGS|CXXFLAGS|CPPFLAGS|LDFLAGS)$)")
RAN_TESTS = re.compile(r"tests passed, 0 tests failed out of (\d+)")
BUILDS = {}  # name -> (folder, log, status), once the builds have run


def tool(name):
    path = OPTIONS.tool.get(name)
    if not path:
        raise AssertionError(f"{name} is missing: it comes with Debian's package {TOOLS[name]} "
                             f"(tools/setup test installs it)")
    return path


def offline():
    """The command prefix that cuts a build off from the network, or None when none works here."""
    prefix = [tool("unshare"), "--net"] + ([] if os.geteuid() == 0 else ["--map-root-user"]) + ["--"]
    tried = subprocess.run(prefix + ["true"], capture_output=True, timeout=TIMEOUT)
    return prefix if tried.returncode == 0 else None


def fill(path: pathlib.Path, **values):
    """Writes a fixture's placeholders (@NAME@) with their values."""
    text = path.read_text()
    for name, value in values.items():
        text = text.replace(f"@{name}@", value)
    if "@" in re.sub(r"<[^>]*@[^>]*>", "", text):
        raise AssertionError(f"{path} keeps a placeholder")
    path.write_text(text)


def copy_fixture(source: pathlib.Path, target: pathlib.Path):
    """Copies a fixture, a file or a folder, with modes of its own: the builds write into it, and
    the sources it comes from may be read-only. Only debian/rules is a program."""
    if source.is_dir():
        shutil.copytree(source, target, copy_function=shutil.copyfile)
        target.chmod(0o755)
        for path in target.rglob("*"):
            path.chmod(0o755 if path.is_dir() or path.relative_to(target) == pathlib.Path("rules") else 0o644)
    else:
        shutil.copyfile(source, target)
        target.chmod(0o644)


def unpack(folder: pathlib.Path) -> pathlib.Path:
    """The source release unpacked into folder, as the one folder it holds."""
    folder.mkdir(parents=True)
    with tarfile.open(OPTIONS.release) as archive:
        archive.extractall(folder, **({"filter": "data"} if hasattr(tarfile, "data_filter") else {}))
    top = folder / f"korvalen-{OPTIONS.version}"
    if not top.is_dir():
        raise AssertionError(f"{OPTIONS.release} does not unpack into korvalen-{OPTIONS.version}/")
    return top


def run_builds(prefix):
    """Starts the three builds at once, each with its share of the processors, and waits for them."""
    work = pathlib.Path(OPTIONS.work)
    shutil.rmtree(work, ignore_errors=True)
    moment = datetime.datetime.combine(datetime.date.fromisoformat(OPTIONS.release_date),
                                       datetime.time(), datetime.timezone.utc)
    jobs = max(1, len(os.sched_getaffinity(0)) // 3)
    environment = {name: value for name, value in os.environ.items() if not FOREIGN.match(name)}
    commands = {}
    for name, options in (("debian", f"parallel={jobs}"), ("debian-nocheck", f"nocheck parallel={jobs}")):
        sources = unpack(work / name)
        shutil.copy(OPTIONS.release, work / name / f"korvalen_{OPTIONS.version}.orig.tar.gz")
        copy_fixture(pathlib.Path(OPTIONS.fixtures) / "debian", sources / "debian")
        fill(sources / "debian" / "changelog", VERSION=OPTIONS.version,
             DATE=f"{moment:%a, %d %b %Y %H:%M:%S} +0000")
        commands[name] = (sources, [tool("dpkg-buildpackage"), "-us", "-uc", "-b"],
                          dict(environment, DEB_BUILD_OPTIONS=options))
    top = work / "rpm"
    for folder in ("SOURCES", "TMP"):
        (top / folder).mkdir(parents=True)
    shutil.copy(OPTIONS.release, top / "SOURCES")
    recipe = top / "korvalen.rpm"
    copy_fixture(pathlib.Path(OPTIONS.fixtures) / "korvalen.rpm.in", recipe)
    fill(recipe, VERSION=OPTIONS.version, DATE=f"{moment:%a %b %d %Y}")
    # rpm's debuginfo step strips with the eu-strip it finds on PATH, and copies the sources for the
    # debugsource package with its cpio: the ones found for the test.
    path = os.pathsep.join([str(pathlib.Path(tool(name)).parent) for name in ("eu-strip", "cpio")]
                           + [environment.get("PATH", "")])
    # Its scripts go to a folder of the test's own, not to the machine's /var/tmp, where they stay.
    commands["rpm"] = (top, [tool("rpmbuild"), "--nodeps", "--define", f"_topdir {top}",
                             "--define", f"_tmppath {top / 'TMP'}",
                             "--define", f"_smp_mflags -j{jobs}", "-bb", str(recipe)],
                       dict(environment, PATH=path))
    # Each build in a session of its own (build_step.py): one that outlives its time fails the test,
    # and every build is ended whole, the packaging tool, what runs under unshare and the tests alike.
    running = {}
    try:
        for name, (folder, command, env) in commands.items():
            log = work / f"{name}.log"
            with log.open("wb") as output:
                running[name] = (folder, log, start_step(prefix + command, cwd=folder, env=env, stdout=output,
                                                         stderr=subprocess.STDOUT))
        for name, (folder, log, process) in running.items():
            BUILDS[name] = (folder, log, end_step(f"{name} build", process, BUILD_TIMEOUT, check=False).returncode)
    finally:
        for _, _, process in running.values():
            stop(process)


# A quoted include, which names a file of the project's own, relative to the including file's folder
# or to the top of the sources, the one include folder the build gives.
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def sources_of_program():
    """The files, relative to the top of the source release, that korvalen is built from on this
    system: the .cpp files of frame/ and src/, less another system's (*_win32.cpp), and the files
    that those include with quotes, and so on."""
    top = pathlib.PurePosixPath(f"korvalen-{OPTIONS.version}")
    with tarfile.open(OPTIONS.release) as archive:
        texts = {pathlib.PurePosixPath(member.name).relative_to(top): archive.extractfile(member).read().decode()
                 for member in archive.getmembers()
                 if member.isfile() and re.search(r"\.(cpp|h)$", member.name)}
    found = {path for path in texts if path.parent.name in ("frame", "src") and len(path.parts) == 2
             and path.suffix == ".cpp" and not path.stem.endswith("_win32")}
    if not found:
        raise AssertionError(f"{OPTIONS.release} holds no frame/*.cpp or src/*.cpp")
    waiting = sorted(found)
    while waiting:
        source = waiting.pop()
        for name in QUOTED_INCLUDE.findall(texts[source]):
            places = [pathlib.PurePosixPath(os.path.normpath(folder / name))
                      for folder in (source.parent, pathlib.PurePosixPath())]
            header = next((place for place in places if place in texts), None)
            if header is None:
                raise AssertionError(f"{source} includes \"{name}\", which {OPTIONS.release} does not hold")
            if header not in found:
                found.add(header)
                waiting.append(header)
    return sorted(str(path) for path in found)


# The tables of readelf --debug-dump=line, DWARF 5's: a folder (index, name) and a file (index, its
# folder's index, name), each name as an indirect string.
LINE_TABLE_FOLDER = re.compile(r"^\s+(\d+)\s+\([^)]*\): (.+)$")
LINE_TABLE_FILE = re.compile(r"^\s+\d+\s+(\d+)\s+\([^)]*\): (.+)$")


def files_named(dump):
    """The paths that the line tables of a readelf --debug-dump=line name, made absolute with their
    unit's folders."""
    named = set()
    table, folders = None, []
    for line in dump.splitlines():
        if "The Directory Table" in line:
            table, folders = "folders", []
        elif "The File Name Table" in line:
            table = "files"
        elif not line.strip():
            table = None
        elif table == "folders" and LINE_TABLE_FOLDER.match(line):
            folders.append(LINE_TABLE_FOLDER.match(line)[2])
        elif table == "files" and LINE_TABLE_FILE.match(line):
            folder, name = LINE_TABLE_FILE.match(line).groups()
            named.add(os.path.normpath(os.path.join(folders[int(folder)], name)))
    if not named:
        raise AssertionError(f"readelf's line tables name no file:\n{dump[:2000]}")
    return named


class Distributions(unittest.TestCase):
    maxDiff = None

    def build(self, name):
        """The folder and log of a build that succeeded, and printed no warning of its tools."""
        folder, log, status = BUILDS[name]
        text = log.read_text(errors="replace")
        self.assertEqual(status, 0, f"the {name} build failed ({status}); its log {log} ends:\n"
                         + "\n".join(text.splitlines()[-60:]))
        refuse_warnings(f"the {name} build ({log})", text)
        return folder, text

    def debs(self, name):
        folder, text = self.build(name)
        made = sorted(path.name for path in folder.parent.glob("*.deb"))
        arch = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                              text=True, timeout=TIMEOUT).stdout.strip()
        self.assertEqual(made, [f"korvalen-dbgsym_{OPTIONS.version}-1_{arch}.deb",
                                f"korvalen_{OPTIONS.version}-1_{arch}.deb"])
        return folder, text, folder.parent / made[1]

    def test_debian(self):
        _, text, deb = self.debs("debian")
        self.assertRegex(text, RAN_TESTS, "dh_auto_test ran no tests")
        with tempfile.TemporaryDirectory() as unpacked:
            subprocess.run(["dpkg-deb", "--extract", str(deb), unpacked], check=True, timeout=TIMEOUT)
            program = pathlib.Path(unpacked, "usr/bin/korvalen")
            dynamic = subprocess.run([tool("readelf"), "--program-headers", "--dynamic", "--notes",
                                      str(program)],
                                     check=True, capture_output=True, text=True, timeout=TIMEOUT).stdout
            self.assertIn("Requesting program interpreter", dynamic, "the executable is not dynamic")
            self.assertRegex(dynamic, r"\(NEEDED\)\s+Shared library: \[libc\.so\.6\]")
            checked = subprocess.run([tool("hardening-check"), str(program)], capture_output=True,
                                     text=True, timeout=TIMEOUT).stdout
        print(checked, end="")
        build_id = re.search(r"^\s*Build ID: ([0-9a-f]{3,})$", dynamic, re.M)
        self.assertTrue(build_id, f"the executable has no build ID:\n{dynamic}")
        dbgsym = deb.parent / deb.name.replace("korvalen_", "korvalen-dbgsym_", 1)
        contents = subprocess.run(["dpkg-deb", "--contents", str(dbgsym)], check=True, capture_output=True,
                                  text=True, timeout=TIMEOUT).stdout
        held = [line.split()[-1] for line in contents.splitlines() if line.strip()]
        self.assertIn(f"./usr/lib/debug/.build-id/{build_id[1][:2]}/{build_id[1][2:]}.debug", held,
                      f"{dbgsym.name} lacks the executable's debugging information:\n{contents}")
        found = dict(re.findall(r"^ (.+?): (.*)$", checked, re.M))
        for feature in ("Position Independent Executable", "Stack protected", "Read-only relocations",
                        "Immediate binding"):
            with self.subTest(feature=feature):
                self.assertTrue(found.get(feature, "").startswith("yes"), f"{feature}: {found.get(feature)}")
        changes = sorted(deb.parent.glob("*.changes"))
        self.assertEqual(len(changes), 1, f"the .changes files: {changes}")
        linted = run_step("lintian", [tool("lintian"), "--pedantic", "-I", changes[0]], TIMEOUT, check=False)
        print(f"lintian --pedantic -I {changes[0].name}: status {linted.returncode}\n{linted.stdout}", end="")
        self.assertEqual((linted.returncode, linted.stdout), (0, ""), f"lintian's tags\n{linted.stderr}")

    def test_debian_nocheck(self):
        _, text, _ = self.debs("debian-nocheck")
        self.assertNotRegex(text, RAN_TESTS, "a test ran, though DEB_BUILD_OPTIONS says nocheck")

    def test_rpm(self):
        top, text = self.build("rpm")
        self.assertRegex(text, r"Executing\(%check\)", "rpmbuild ran no %check")
        self.assertRegex(text, RAN_TESTS, "%check ran no tests")
        arch = subprocess.run(["uname", "-m"], check=True, capture_output=True, text=True,
                              timeout=TIMEOUT).stdout.strip()
        made = sorted(path.name for path in (top / "RPMS" / arch).glob("*.rpm"))
        self.assertIn(f"korvalen-{OPTIONS.version}-1.{arch}.rpm", made)
        debuginfo = f"korvalen-debuginfo-{OPTIONS.version}-1.{arch}.rpm"
        self.assertIn(debuginfo, made)
        listed = subprocess.run(["rpm", "--query", "--list", "--package", str(top / "RPMS" / arch / debuginfo)],
                                check=True, capture_output=True, text=True, timeout=TIMEOUT).stdout
        self.assertTrue(re.search(r"^/usr/lib/debug/usr/bin/korvalen\S*\.debug$", listed, re.M),
                        f"the debuginfo package holds no korvalen .debug file:\n{listed}")
        debugsource = f"korvalen-debugsource-{OPTIONS.version}-1.{arch}.rpm"
        self.assertIn(debugsource, made)
        # Its files (not its folders), relative to the folder that rpm gives the package's sources.
        entries = subprocess.run(["rpm", "--query", "--package", "--queryformat", "[%{FILEMODES:perms} %{FILENAMES}\n]",
                                  str(top / "RPMS" / arch / debugsource)],
                                 check=True, capture_output=True, text=True, timeout=TIMEOUT).stdout
        under = f"/usr/src/debug/korvalen-{OPTIONS.version}-1.{arch}/"
        held = set()
        for line in entries.splitlines():
            mode, path = line.split(" ", 1)
            if mode.startswith("d"):
                continue
            self.assertTrue(path.startswith(under), f"{debugsource} holds {path}, outside {under}")
            held.add(path[len(under):])
        # What the debugging information names inside that folder, read from the debuginfo package.
        with tempfile.TemporaryDirectory() as unpacked:
            payload = subprocess.run([tool("rpm2cpio"), str(top / "RPMS" / arch / debuginfo)], check=True,
                                     capture_output=True, timeout=TIMEOUT).stdout
            subprocess.run([tool("cpio"), "--extract", "--make-directories", "--quiet"], input=payload,
                           cwd=unpacked, check=True, timeout=TIMEOUT)
            debug = sorted(pathlib.Path(unpacked, "usr/lib/debug/usr/bin").glob("korvalen*.debug"))
            self.assertEqual(len(debug), 1, f"{debuginfo}'s .debug files of korvalen: {debug}")
            dump = subprocess.run([tool("readelf"), "--debug-dump=line", str(debug[0])], check=True,
                                  capture_output=True, text=True, timeout=TIMEOUT).stdout
        named = {path[len(under):] for path in files_named(dump) if path.startswith(under) and "<" not in path}
        program = sources_of_program()
        compiled = {path for path in program if path.endswith(".cpp")}
        self.assertEqual(sorted(compiled - held), [], f"{debugsource} lacks sources of korvalen")
        self.assertEqual(sorted(held - set(program)), [],
                         f"{debugsource} holds files that are not korvalen's sources or their headers")
        self.assertEqual(sorted(held), sorted(named),
                         f"{debugsource} holds other files of the sources than the debugging information names")
        # A header that declares nothing the debugging information keeps (constants only) is named
        # by none of its units, so debugedit has no reason to take it.
        print(f"{debugsource}: {len(held)} files; included but named by no debugging information: "
              f"{', '.join(sorted(set(program) - held)) or 'none'}")


def main():
    global OPTIONS
    parser = parser_requiring("--release", "--fixtures", "--work", "--version", "--release-date")
    parser.add_argument("--tool", action="append", default=[], type=lambda text: text.split("=", 1))
    OPTIONS = parser.parse_args()
    OPTIONS.tool = dict(OPTIONS.tool)
    try:
        for name in TOOLS:
            tool(name)
    except AssertionError as missing:
        sys.exit(f"FAIL: {missing}")
    prefix = offline()
    if prefix is None:
        print("SKIP: the package builds cannot be cut off from the network here (unshare --net "
              "fails, and as another user than root it needs user namespaces): they would not show "
              "that the sources build offline")
        return SKIP
    run_builds(prefix)
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    if result.wasSuccessful():
        shutil.rmtree(OPTIONS.work)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
