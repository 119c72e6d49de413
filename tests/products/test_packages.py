#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Checks what is in each package of a build, and the checksums beside them.

Usage: test_packages.py --packages FOLDER --system Linux|Windows
                        --processor NAME [--formats FORMAT...] --version VERSION --epoch SECONDS
                        [--release-date YYYY-MM-DD]
                        --description TEXT --maintainer "NAME <ADDRESS>" --sources FOLDER
                        --executable PATH --strip PATH [--strip-options=OPTION;...]
                        --cmake PATH [--cpack PATH --config CPackConfig.cmake]
                        [--notices --record FILE --ar PATH] [--triple TRIPLE]

FOLDER holds the packages as the build's package step leaves them, with SHA256SUMS. Each package
must hold exactly the files that LAYOUT gives it, owned by root, with the modes a package gives
them: the built executable as the strip tool leaves it
(with the options given, and SOURCE_DATE_EPOCH=0), the manual page, the read-me and the licence
(for Windows the plain-text read-me doc/README.txt, both with CRLF line ends), and in a .deb
Debian's copyright file and changelog; a .deb also has the control fields Debian wants.
With --notices (an executable linked statically) the tarball and the Windows packages also carry
the notices of the libraries linked into it (NOTICES): FILE is the record of the executable's link,
the archives it read (libc.a, libstdc++.a...), each with its SHA-256, the Debian package that owned
it and its version, and the members taken from it: each one that the archive holds, as the ar
tool given lists it, and some of each library that the notices cover. The notices must name those
packages at those versions and hold their copyright files, and the machine must still have those
archives, owned by those packages at those versions, or the build is out of date. The Windows notice names the licence
of each part of its copyright file that covers a member linked (MINGW_SOURCES), and no other.
Every time stamp in every package in FOLDER (its entries' and members' times, an installer's
summary) is the build's one moment: SECONDS, or with --release-date (the moment came from it)
midnight UTC of that day, which SECONDS must then be; the manual page and the written offer of
the notices are dated with it, in UTC. A .deb's changelog has an entry for each release of NEWS,
dated as NEWS dates it.
--formats names the packages that this build makes, of those LAYOUT has for the system (default:
all of them).
TRIPLE is the GNU triple the build's compiler targets: a tarball published must bear the name that
tools/choices.json gives it, the one that the README tells users.
A .deb is made again with cpack and the build's CPackConfig.cmake (--cpack and --config, which a
build that makes one needs) under each of UMASKS, into a folder of its own: it must be the same,
byte for byte, its folders drwxr-xr-x.
"""

import argparse
import datetime
import fnmatch
import hashlib
import gzip
import io
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

sys.dont_write_bytecode = True  # importing the helper writes nothing into the sources
from ar_archive import ar_members  # noqa: E402
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent.parent / "tools"))
import choices  # noqa: E402

OPTIONS = argparse.Namespace()
TIMEOUT = 60  # seconds for any one tool that the checks run

# The files of a Windows package: the zip's below its folder, the installer's in the program's folder.
WINDOWS_FILES = {
    "korvalen.exe": "executable",
    "README.txt": "readme with CRLF",
    "LICENSE.txt": "licence with CRLF",
    "THIRD-PARTY.txt": "third-party notice with CRLF",
    "copyright.mingw-w64.txt": "mingw-w64 copyright with CRLF",
    "copyright.gcc.txt": "GCC copyright with CRLF",
}

# What each system's packages are called, the folder that every path in them begins with, and the
# files they hold: path -> which file of the build it is (see Packages.check_file).
LAYOUT = {
    "Linux": {
        "tar.gz": {
            "name": "korvalen-{version}-linux-{processor}.tar.gz",
            "root": "korvalen-{version}-linux-{processor}/",
            "files": {
                "bin/korvalen": "executable",
                "share/man/man1/korvalen.1.gz": "manual",
                "share/doc/korvalen/README.md": "readme",
                "share/doc/korvalen/LICENSE": "licence",
                "share/doc/korvalen/THIRD-PARTY": "third-party notice",
                "share/doc/korvalen/LGPL-2.1": "LGPL",
                "share/doc/korvalen/copyright.glibc": "glibc copyright",
                "share/doc/korvalen/copyright.gcc": "GCC copyright",
            },
        },
        # The source release: the source files and their list (source_files.cmake).
        "source": {
            "name": "korvalen-{version}.tar.gz",
            "root": "korvalen-{version}/",
            "files": {},
        },
        "deb": {
            "name": "korvalen_{version}_{architecture}.deb",
            "root": "usr/",
            "files": {
                "bin/korvalen": "executable",
                "share/man/man1/korvalen.1.gz": "manual",
                "share/doc/korvalen/README.md.gz": "compressed readme",
                "share/doc/korvalen/copyright": "copyright",
                "share/doc/korvalen/changelog.gz": "changelog",
            },
        },
    },
    "Windows": {
        "zip": {
            "name": "korvalen-{version}-windows-{processor}.zip",
            "root": "korvalen-{version}-windows-{processor}/",
            "files": WINDOWS_FILES,
        },
        # What the installer puts into the program's folder.
        "msi": {
            "name": "korvalen-{version}-windows-{processor}.msi",
            "root": "",
            "files": WINDOWS_FILES,
        },
    },
}


# Why each package of a statically linked executable carries its notices, as a test that misses one
# says: the terms of the libraries linked into it.
NOTICES = {
    "third-party notice": "LGPL-2.1 s.6 asks every copy of a program linked statically with glibc to "
                          "say prominently that glibc is used and is under the LGPL, and how to relink it",
    "LGPL": "LGPL-2.1 s.6 asks that a copy of the LGPL come with the program",
    "glibc copyright": "glibc's copyright notices, the BSD-style parts among them, ask to be kept in copies",
    "GCC copyright": "the terms of libstdc++ and libgcc, and the GCC Runtime Library Exception that "
                     "lets the program be given out under its own",
    "third-party notice with CRLF": "winpthreads (expat) and gdtoa (Lucent) ask for their notices in "
                                    "every copy or its documentation, and the notice says which",
    "mingw-w64 copyright with CRLF": "the notices of winpthreads (expat), the pthread header "
                                     "(BSD-3-Clause) and gdtoa (Lucent), which their terms ask copies to carry",
    "GCC copyright with CRLF": "the terms of libstdc++ and libgcc, and the GCC Runtime Library "
                               "Exception that lets the program be given out under its own",
}
# Where the members of the mingw-w64 archives come from in its sources, so that the part of its
# copyright file that covers each member linked is found: a member of an archive named here comes
# from that folder, any other from its C run-time, mingw-w64-crt/; a member named after a file that
# the copyright file names (mingw_pformat, clock...) from that file, and one of gdtoa's from gdtoa.
MINGW_SOURCES = {"libmingw32.a": "mingw-w64-crt/crt/", "libpthread.a": "mingw-w64-libraries/winpthreads/src/"}
GDTOA = {"arithchk", "dmisc", "dtoa", "g__fmt", "g_dfmt", "g_ffmt", "g_xfmt", "gdtoa", "gethex", "gmisc", "hd_init",
         "hexnan", "misc", "qnan", "smisc", "strtodg", "strtodnrp", "strtof", "strtopx", "sum", "ulp"}
# Every source of winpthreads includes its pthread.h, which has a licence of its own.
PTHREAD_HEADER = "mingw-w64-libraries/winpthreads/include/pthread.h"


def copyright_stanzas(text: str):
    """The parts of a machine-readable copyright file that name files: [(patterns, licence name)]."""
    stanzas = []
    for paragraph in text.split("\n\n"):
        fields = deb822(paragraph)
        if "Files" in fields and "License" in fields:
            stanzas.append((fields["Files"].split(), fields["License"].split("\n")[0].strip()))
    return stanzas


def mingw_licences(stanzas, archive: str, members):
    """The licences of the copyright file's parts that cover the members linked from a mingw-w64
    archive; the last part that matches a file covers it."""
    named = {pathlib.PurePath(pattern).stem: pattern for patterns, _ in stanzas for pattern in patterns
             if "*" not in pathlib.PurePath(pattern).name}
    sources = {PTHREAD_HEADER} if archive == "libpthread.a" else set()
    for member in members:
        stem = pathlib.PurePath(member.split("-", 1)[-1]).stem
        folder = MINGW_SOURCES.get(archive, "mingw-w64-crt/")
        tree = "mingw-w64-libraries/winpthreads/" if archive == "libpthread.a" else "mingw-w64-crt/"
        if stem in named and named[stem].startswith(tree):
            sources.add(named[stem])
        elif archive == "libmingwex.a" and stem in GDTOA:
            sources.add(f"mingw-w64-crt/gdtoa/{stem}.c")
        else:
            sources.add(f"{folder}{stem}.c")
    licences = set()
    for source in sources:
        covering = [licence for patterns, licence in stanzas if any(fnmatch.fnmatchcase(source, p) for p in patterns)]
        licences.add(covering[-1])
    return licences

# A second publication into a folder: what it is, the packages published before that are gone
# from the folder by then and those that it makes again (by their places in name order), and the
# names of the new ones it makes beside them, listed out of name order, one sorting first of all.
SECOND_RUNS = [
    ("one made again, one new", [], [0], ["korvalen-more.zip"]),
    ("one gone, one new", [0], [], ["korvalen-more.zip"]),
    ("one gone, one made again", [-1], [0], []),
    ("new ones, the first of all given last", [], [-1], ["korvalen-more.zip", "0-first.tar.gz"]),
]
# Umasks that take bits from every folder mkdir makes, for the group's and the others' reading or all
# of theirs: cpack makes the staging folders so, and packs each with the mode it has on disk.
UMASKS = (0o077, 0o027)
# A package of an earlier run put beside this build's in the folder first, so that it holds two
# at least (a cross leg or the deb preset publishes one) and a case's first and last differ.
STAND_IN = ("korvalen-0-stand-in.tar.gz", b"an earlier run's package\n")


def run(*command) -> bytes:
    """Standard output of a tool that must succeed in time."""
    return subprocess.run(command, check=True, capture_output=True, timeout=TIMEOUT).stdout


def tree_files(top: pathlib.Path):
    """The files of a tree with neither history nor list (a git archive unpacked), in name order:
    all but those in build/ at its top and in every folder that CMake configures, which holds
    CMakeCache.txt or CMakeFiles."""
    files = []
    for folder, folders, names in os.walk(top):
        here = pathlib.Path(folder)
        folders[:] = [name for name in folders if not (here == top and name == "build") and
                      not any((here / name / mark).exists() for mark in ("CMakeCache.txt", "CMakeFiles"))]
        files += [(here / name).relative_to(top).as_posix() for name in names if (here / name).is_file()]
    return sorted(files)


def tar_entries(data: bytes):
    """The entries of a (compressed) tar archive: {path: (TarInfo, the file's bytes or None)}.

    Paths lose a leading "./"; a folder's path ends with "/"."""
    entries = {}
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:*") as archive:
        for entry in archive:
            data = archive.extractfile(entry).read() if entry.isfile() else None
            path = entry.name.removeprefix("./") + ("/" if entry.isdir() else "")
            entries["" if path == "./" else path] = (entry, data)
    return entries


def zip_files(path: pathlib.Path, strip: str):
    """The files of a zip archive: {path: (Unix mode, bytes)}, folders left out."""
    files = {}
    with zipfile.ZipFile(path) as archive:
        for entry in archive.infolist():
            if entry.is_dir():
                continue
            files[entry.filename.removeprefix(strip)] = (entry.external_attr >> 16, archive.read(entry))
    return files


def dos_time(date: int, time: int):
    """A date and time as zip and cabinet entries store them: (year, month, day, hour, minute, second)."""
    return (1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2)


def cabinet_times(data: bytes):
    """{file name: its time} of a cabinet (the files of an installer)."""
    if data[:4] != b"MSCF":
        raise ValueError("not a cabinet")
    (first,), (count,) = struct.unpack_from("<I", data, 16), struct.unpack_from("<H", data, 28)
    times, at = {}, first
    for _ in range(count):
        date, time = struct.unpack_from("<HH", data, at + 10)
        end = data.index(b"\0", at + 16)
        times[data[at + 16:end].decode("latin-1")] = dos_time(date, time)
        at = end + 1
    return times


def time_stamps(path: pathlib.Path):
    """Every time stamp of a package, [(where, seconds or a DOS time tuple)], read as its format
    stores it; None for a format that this cannot read."""
    data = path.read_bytes()
    if path.name.endswith(".tar.gz"):
        stamps = [(f"{path.name}: the gzip header", gzip_header(data)[1] or None)]
        return stamps + [(f"{path.name}: {p}", e.mtime) for p, (e, _) in tar_entries(data).items()]
    if path.name.endswith(".deb"):
        stamps = []
        for name, time, content in ar_members(data):
            stamps.append((f"{path.name}: the member {name}", time))
            if name.startswith(("control.tar", "data.tar")):
                stamps += [(f"{path.name}: {name}: {p}", e.mtime) for p, (e, _) in tar_entries(content).items()]
        return stamps
    if path.name.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            return [(f"{path.name}: {e.filename}", e.date_time) for e in archive.infolist()]
    if path.name.endswith(".msi"):
        summary = subprocess.run(["msiinfo", "suminfo", str(path)], check=True, capture_output=True, text=True,
                                 timeout=TIMEOUT, env={"TZ": "UTC0", "PATH": os.environ["PATH"]}).stdout
        stamps = [(f"{path.name}: the summary's {what}", int(datetime.datetime.strptime(
                       value.strip(), "%a %b %d %H:%M:%S %Y").replace(tzinfo=datetime.timezone.utc).timestamp()))
                  for what, value in re.findall(r"^(Created|Last saved): (.*)$", summary, re.M)]
        if len(stamps) != 2:
            raise AssertionError(f"msiinfo shows no creation and save times of {path.name}:\n{summary}")
        cabinets = [s for s in run("msiinfo", "streams", str(path)).decode().split() if s.endswith(".cab")]
        if not cabinets:
            raise AssertionError(f"{path.name} holds no cabinet, where its files' times are")
        for stream in cabinets:
            times = cabinet_times(run("msiinfo", "extract", str(path), stream))
            stamps += [(f"{path.name}: {stream}: {name}", time) for name, time in times.items()]
        return stamps
    return None


def msi_files(path: pathlib.Path):
    """The files that a Windows installer puts into the program's folder: {path: bytes}."""
    with tempfile.TemporaryDirectory() as folder:
        run("msiextract", "--directory", folder, str(path))
        top = pathlib.Path(folder) / "Korvalen"
        return {p.relative_to(top).as_posix(): p.read_bytes() for p in top.rglob("*") if p.is_file()}


def link_record(path: str) -> dict:
    """The record of a link: {archive's file name: (its path, SHA-256, package, version, [members])}."""
    record = {}
    for line in pathlib.Path(path).read_text().splitlines():
        archive, sha256, package, version, members = line.split("\t")
        record.setdefault(pathlib.Path(archive).name, []).append(
            (pathlib.Path(archive), sha256, package, version, members.split()))
    return record


def debian_owner(path: pathlib.Path):
    """The Debian package that owns a file, its version and the text of its copyright file."""
    found = run("dpkg-query", "--search", str(path)).decode().strip()
    match = re.fullmatch(r"([^:, ]+)(:[^:, ]+)?: .+", found)
    if not match:
        raise AssertionError(f"not one Debian package owns {path}: {found}")
    package = match.group(1)
    version = run("dpkg-query", "--show", "--showformat=${Version}", package + (match.group(2) or "")).decode()
    return package, version, pathlib.Path("/usr/share/doc", package, "copyright").read_bytes()


def gzip_header(data: bytes):
    """The flags, the time and the extra flags of a gzip member's header."""
    if data[:3] != b"\x1f\x8b\x08":
        raise ValueError("not gzip data")
    return data[3], int.from_bytes(data[4:8], "little"), data[8]


def deb822(text: str):
    """The fields of one paragraph of control data: {name: value}, continuation lines joined with
    line feeds and unindented."""
    fields, name = {}, None
    for line in text.splitlines():
        if line.startswith((" ", "\t")) and name:
            fields[name] += "\n" + line[1:]
        elif ":" in line:
            name, value = line.split(":", 1)
            fields[name] = value.strip()
    return fields



# A Debian changelog entry as the build writes one: its items' lines within 80 columns, the first of
# each after "  * ", the others after four spaces.
CHANGELOG_ENTRY = re.compile(r"korvalen \(([^)]*)\) unstable; urgency=medium\n\n"
                             r"((?:  \* \S.{0,75}\n(?:    \S.{0,75}\n)*)+)\n -- (.+?)  (.+)\n")
# NEWS texts that the changelog's maker is given (with this version's release date), and what it must
# say in stopping, or None for a sound entry (words that CMake and configure_file would take for
# lists, variables or escapes).
CHANGELOG_NEWS = [
    ("odd characters", "T\n\n* Noteworthy changes in release {version} ({date})\n\n"
     "- a; [b] @PROJECT_VERSION@ ${{HOME}} C:\\Program Files\\ é \"q\" \\;\n  -- not a trailer\n", None),
    ("a newest release of another version", "* Noteworthy changes in release 0.9.0 ({date})\n- a\n",
     "NEWS's newest release is 0.9.0 ({date}), but this is release {version} ({date})"),
    ("a newest release of another date", "* Noteworthy changes in release {version} (2020-01-01)\n- a\n",
     "NEWS's newest release is {version} (2020-01-01), but this is release {version} ({date})"),
    ("a release with no change", "* Noteworthy changes in release {version} ({date})\n\n"
     "* Noteworthy changes in release 0.1.0 (2020-01-01)\n- a\n", "NEWS:1: release {version} lists no change"),
    ("releases out of order", "* Noteworthy changes in release {version} ({date})\n- a\n"
     "* Noteworthy changes in release 9.0.0 (2020-01-01)\n- b\n", "NEWS:3: release 9.0.0 (2020-01-01) is below"),
    ("a date that is none", "* Noteworthy changes in release {version} (2026-02-30)\n- a\n",
     "NEWS:1: the date of release {version} '2026-02-30' is not a real date"),
    ("a heading of another form", "* Changes in {version}\n- a\n", "NEWS:1: the heading '* Changes in {version}' is not"),
    ("an item broken off", "* Noteworthy changes in release {version} ({date})\n- a\nb\n",
     "NEWS:3: a line that neither continues the item above it"),
    ("an indented line after a blank one", "* Noteworthy changes in release {version} ({date})\n- a\n\n  b\n",
     "NEWS:4: an indented line that continues no change"),
    ("an item with no text", "* Noteworthy changes in release {version} ({date})\n- a\n- \n", "NEWS:3: an item with no text"),
    ("a tab", "* Noteworthy changes in release {version} ({date})\n- a\tb\n", "NEWS:2: a control character"),
    ("a carriage return", "* Noteworthy changes in release {version} ({date})\n- a\rb\n", "NEWS:2: a control character"),
    ("a word longer than a line", "* Noteworthy changes in release {version} ({date})\n- " + "x" * 77 + "\n",
     "NEWS:2: the word 'xxx"),
    ("no release", "Nothing yet.\n", "NEWS: no heading"),
]


def news_releases(text: str):
    """NEWS's releases in its order: [(version, date, [each change's words, one space between])]."""
    releases = []
    for version, date, body in re.findall(r"^\* Noteworthy changes in release (\S+) \((\S+)\)\n(.*?)(?=^\* |\Z)",
                                          text, re.M | re.S):
        changes = re.split(r"\n\s*\n|\n(?=- )", body.strip())
        releases.append((version, date, [" ".join(change.removeprefix("- ").split()) for change in changes]))
    return releases

class Packages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.made = pathlib.Path(OPTIONS.packages)
        layout = LAYOUT[OPTIONS.system]
        unknown = set(OPTIONS.formats or ()) - set(layout)
        if unknown:
            raise ValueError(f"no {OPTIONS.system} package of the formats {sorted(unknown)}")
        cls.formats = {}
        for name in OPTIONS.formats or layout:
            files = layout[name]["files"]
            if not OPTIONS.notices:
                # A dynamically linked executable: the system's packages of the libraries carry them.
                files = {path: kind for path, kind in files.items() if kind not in NOTICES}
            cls.formats[name] = dict(layout[name], files=files)
        cls.linked = {}
        if OPTIONS.notices:
            record = link_record(OPTIONS.record)
            wanted = ("libc.a", "libstdc++.a", "libgcc.a") if OPTIONS.system == "Linux" else \
                ("libmingwex.a", "libpthread.a", "libstdc++.a", "libgcc.a")
            missing = [name for name in wanted if len(record.get(name, ())) != 1]
            if missing:
                raise AssertionError(f"the link read not one each of {missing}: {OPTIONS.record}")
            # What the notices name must still be true of the machine that the packages are made on.
            for path, sha256, package, version, _ in (entry for entries in record.values() for entry in entries):
                now = debian_owner(path)[:2] if path.exists() else ("no file", "")
                if now != (package, version):
                    raise AssertionError(f"korvalen was linked with {path} of {package} {version}; the machine has "
                                         f"{' '.join(now)} now: build it again")
                if hashlib.sha256(path.read_bytes()).hexdigest() != sha256:
                    raise AssertionError(f"{path} has changed since korvalen was linked with it: build it again")
            # The members are what the link took, from archives that hold them; a trace of the
            # files alone, without their members, would record none. Every static C++ program
            # takes members of the C and C++ libraries; libgcc.a may give none (s390x's link reads
            # it and takes nothing).
            taken = ("libc.a", "libstdc++.a") if OPTIONS.system == "Linux" else wanted
            for name in taken:
                if not record[name][0][4]:
                    raise AssertionError(f"the record names no member taken from {name}: {OPTIONS.record}")
            for path, _, _, _, members in (entry for entries in record.values() for entry in entries):
                if members:
                    held = set(run(OPTIONS.ar, "t", str(path)).decode().splitlines())
                    unknown = sorted(set(members) - held)
                    if unknown:
                        raise AssertionError(f"the record names members that {path} does not hold "
                                             f"({OPTIONS.ar} t): {' '.join(unknown)}")
            cls.linked = {name: debian_owner(record[name][0][0]) for name in wanted}
            cls.record = record
            if OPTIONS.system == "Linux":
                banner = re.search(rb"GNU C Library \(Debian GLIBC ([^)]+)\)", record["libc.a"][0][0].read_bytes())
                if not banner:
                    raise AssertionError(f"{record['libc.a'][0][0]} holds no banner of a Debian glibc")
                cls.glibc_source = banner.group(1).decode()
        stripped = pathlib.Path(cls.folder.name) / "stripped"
        shutil.copyfile(OPTIONS.executable, stripped)
        # As the install rule strips: with no time for strip to write into a PE file's header.
        run("env", "SOURCE_DATE_EPOCH=0", OPTIONS.strip, *OPTIONS.strip_options, str(stripped))
        cls.executable = stripped.read_bytes()
        cls.sources = pathlib.Path(OPTIONS.sources)
        if OPTIONS.release_date:
            cls.moment = datetime.datetime.combine(datetime.date.fromisoformat(OPTIONS.release_date),
                                                   datetime.time(), datetime.timezone.utc)
        else:
            cls.moment = datetime.datetime.fromtimestamp(int(OPTIONS.epoch), datetime.timezone.utc)
        cls.epoch = int(cls.moment.timestamp())

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def check_notices_present(self, package, paths):
        """Each notice that the package must carry is there; the reason for it if one is not."""
        files = self.formats[package]["files"]
        lacking = [f"{path} ({NOTICES[kind]})" for path, kind in sorted(files.items())
                   if kind in NOTICES and path not in paths]
        if lacking:
            self.fail(f"the {package} package lacks notices: " + "; ".join(lacking))

    def check_listing(self, package, files):
        """The package, its files given by path without its folders, holds each notice it must carry
        (with the reason for any it lacks) and just the files of its layout; returns that layout."""
        layout = self.formats[package]["files"]
        self.check_notices_present(package, files)
        self.assertEqual(sorted(files), sorted(layout))
        return layout

    def check_third_party(self, text):
        """The notice names each library's Debian package at the version linked, and says what their
        terms ask it to say."""
        for library, (package, version, _) in self.linked.items():
            self.assertIn(f"{library} of {package} {version}" if library != "libc.a" else
                          f"libc.a of the Debian package {package}, version {version}", text,
                          f"the package that owns the {library} linked")
        if OPTIONS.system == "Linux":
            wanted = {
                "linked into it statically": "that glibc is linked statically",
                "GNU Lesser General Public License (LGPL),\nversion 2.1 or later": "glibc's licence",
                "its text is in LGPL-2.1": "where the LGPL's text is",
                f"Debian's glibc {self.glibc_source}": "the glibc source version, from libc.a's banner",
                '-DCMAKE_EXE_LINKER_FLAGS="-static -B DIR -L DIR"': "the build line that links a modified libc.a",
                "Written offer": "the offer of glibc's source",
                OPTIONS.maintainer: "whom to ask for the source",
                f"For at least three years from {self.moment:%Y-%m-%d}, the release date":
                    "the written offer's date, the build's moment",
            }
        else:
            wanted = {"winpthreads": "winpthreads", "gdtoa": "gdtoa", "copyright.mingw-w64.txt": "where the mingw-w64 notices are"}
            self.check_mingw_licences(text)
        wanted["GCC Runtime Library Exception"] = "the exception for GCC's run-time"
        for phrase, what in wanted.items():
            self.assertIn(phrase.replace("\n", " "), " ".join(text.split()), f"the notice does not say {what}")

    def check_mingw_licences(self, text):
        """The notice's part on the mingw-w64 run-time names the licence of each part of its copyright
        file that covers a member linked, by the name the file gives it, and no other of its licences."""
        package, _, copyright = self.linked["libmingwex.a"]
        stanzas = copyright_stanzas(copyright.decode("utf-8"))
        covering = set()
        for name, entries in self.record.items():
            for _, _, owner, _, members in entries:
                if owner == package:
                    covering |= mingw_licences(stanzas, name, members)
        part = text[text.index("The mingw-w64 run-time"):text.index("GCC's run-time libraries")]
        named = {licence for _, licence in stanzas if re.search(rf"(?<![\w-]){re.escape(licence)}(?![\w-])", part)}
        self.assertEqual(named, covering, "the licences that the notice names for the mingw-w64 run-time")

    def named(self, pattern):
        architecture = ""
        if "{architecture}" in pattern:
            architecture = run("dpkg", "--print-architecture").decode().strip()
        return pattern.format(version=OPTIONS.version, processor=OPTIONS.processor,
                              architecture=architecture)

    def package(self, format_):
        return self.made / self.named(self.formats[format_]["name"])

    # What each kind of file must hold.
    def check_file(self, kind, content):
        if kind == "executable":
            self.assertTrue(content == self.executable,
                            "the packaged executable is not the built one stripped")
            self.assertLess(len(content), pathlib.Path(OPTIONS.executable).stat().st_size)
        elif kind == "manual":
            self.check_gzip(content)
            page = gzip.decompress(content).decode("ascii")
            heading = f'\n.TH KORVALEN 1 "{self.moment:%Y-%m-%d}" "Korvalen {OPTIONS.version}" '
            self.assertIn(heading, page)
            self.assertIn("\n.SH SEE ALSO\n", page)
            self.assertIn("\n.SH EXIT STATUS\n", page)
        elif kind == "readme":
            self.assertTrue(content == (self.sources / "README.md").read_bytes(), "not README.md")
        elif kind == "compressed readme":
            self.check_gzip(content)
            self.check_file("readme", gzip.decompress(content))
        elif kind == "licence":
            self.assertTrue(content == (self.sources / "LICENSE").read_bytes(), "not LICENSE")
        elif kind in ("readme with CRLF", "licence with CRLF"):
            source = "doc/README.txt" if kind.startswith("readme") else "LICENSE"
            lines = (self.sources / source).read_bytes().split(b"\n")
            self.assertTrue(content == b"\r\n".join(lines), f"not {source} with CRLF line ends")
        elif kind == "copyright":
            self.check_copyright(content.decode("utf-8"))
        elif kind in ("third-party notice", "third-party notice with CRLF"):
            if kind.endswith("CRLF"):
                self.check_crlf(content)
            self.check_third_party(content.decode("utf-8"))
        elif kind == "LGPL":
            self.assertTrue(content == pathlib.Path("/usr/share/common-licenses/LGPL-2.1").read_bytes(),
                            "not the LGPL-2.1 of the build machine")
            self.assertIn(b"GNU LESSER GENERAL PUBLIC LICENSE\n                       Version 2.1", content)
        elif kind in ("glibc copyright", "GCC copyright", "mingw-w64 copyright with CRLF", "GCC copyright with CRLF"):
            library = {"glibc": "libc.a", "GCC": "libstdc++.a", "mingw-w64": "libmingwex.a"}[kind.split()[0]]
            package, _, copyright = self.linked[library]
            if kind.endswith("CRLF"):
                self.check_crlf(content)
                copyright = b"\r\n".join(copyright.split(b"\n"))
            self.assertTrue(content == copyright, f"not the copyright file of {package}, which owns the {library} linked")
            if kind.startswith("GCC"):
                self.assertIn(b"GCC RUNTIME LIBRARY EXCEPTION", content)
        elif kind == "changelog":
            self.check_gzip(content)
            self.check_changelog(gzip.decompress(content).decode("utf-8"))
        else:
            self.fail(f"no check for a file of the kind {kind}")

    def check_crlf(self, content):
        self.assertNotRegex(content, rb"(?<!\r)\n", "a line that does not end with CRLF")

    def check_gzip(self, content):
        """Compressed as Debian wants: no name, no time, the highest level."""
        flags, time, extra = gzip_header(content)
        self.assertEqual((flags & 0x08, time, extra), (0, 0, 2), "gzip -9n")

    def check_copyright(self, text):
        """Debian's machine-readable copyright file, holding LICENSE's copyright and text."""
        header, files = [deb822(paragraph) for paragraph in text.split("\n\n")]
        self.assertEqual(header["Format"],
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertEqual(header["Upstream-Contact"], OPTIONS.maintainer)
        licence = (self.sources / "LICENSE").read_text().splitlines()
        self.assertEqual(files["Files"], "*")
        self.assertEqual("Copyright (c) " + files["Copyright"], licence[2])
        name, _, body = files["License"].partition("\n")
        self.assertEqual(name, "Expat")
        self.assertEqual(["" if line == "." else line for line in body.split("\n")],
                         licence[4:])

    def check_changelog(self, text, news=None):
        """An entry for each release of NEWS, in its order, newest first, with that release's changes
        as its items and signed by the maintainer at that release's date (midnight UTC), whatever
        the build's moment; dpkg-parsechangelog reads those versions and dates, saying nothing more."""
        news = news_releases(news or (self.sources / "NEWS").read_text(encoding="utf-8"))
        self.assertTrue(news, "NEWS has no release")
        self.assertEqual(news[0][0], OPTIONS.version, "the newest release of NEWS")
        entries = list(CHANGELOG_ENTRY.finditer(text))
        lines, fitting = text.split("\n"), "\n".join(entry.group(0) for entry in entries).split("\n")
        if fitting != lines:
            at = next(i for i, line in enumerate(lines) if i >= len(fitting) or fitting[i] != line)
            wide = [i + 1 for i, line in enumerate(lines) if len(line) > 80 and not line.startswith(" -- ")]
            self.fail(f"the changelog's line {at + 1} does not fit its form (entries 'korvalen (VERSION) unstable; "
                      "urgency=medium', items of at most 80 columns, ' -- MAINTAINER  DATE', a blank line between "
                      f"entries): {lines[at]!r}" + (f"; lines wider than 80 columns: {wide}" if wide else ""))
        said = [(entry.group(1), entry.group(4),
                 [" ".join(item.split()) for item in re.split(r"^  \* ", entry.group(2), flags=re.M)[1:]])
                for entry in entries]
        wanted = [(version, f"{datetime.date.fromisoformat(date):%a, %d %b %Y} 00:00:00 +0000", changes)
                  for version, date, changes in news]
        self.assertEqual(said, wanted, "the changelog's entries: versions, dates and items, against NEWS's releases")
        self.assertEqual({entry.group(3) for entry in entries}, {OPTIONS.maintainer}, "who signs the entries")
        with tempfile.TemporaryDirectory() as folder:
            changelog = pathlib.Path(folder) / "changelog"
            changelog.write_text(text, encoding="utf-8")
            parsed = subprocess.run(["dpkg-parsechangelog", "-l", str(changelog), "--all", "--format", "rfc822"],
                                    capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual((parsed.returncode, parsed.stderr), (0, ""), "dpkg-parsechangelog")
        stanzas = [deb822(stanza) for stanza in parsed.stdout.strip().split("\n\n")]
        self.assertEqual([(s.get("Version"), s.get("Date")) for s in stanzas], [e[:2] for e in wanted],
                         "the versions and dates that dpkg-parsechangelog reads")

    def test_changelog_of_odd_news(self):
        """The changelog's maker, given NEWS of another form, stops, saying where and why; given
        words with characters that CMake could take for its own, writes them as they are."""
        if "deb" not in self.formats:
            self.skipTest("this build makes no .deb")
        script = self.sources / "cmake" / "deb" / "changelog.cmake"
        date = news_releases((self.sources / "NEWS").read_text(encoding="utf-8"))[0][1]
        with tempfile.TemporaryDirectory() as folder:
            for what, news, error in CHANGELOG_NEWS:
                with self.subTest(what):
                    news = news.format(version=OPTIONS.version, date=date)
                    error = error and error.format(version=OPTIONS.version, date=date)
                    (pathlib.Path(folder) / "NEWS").write_bytes(news.encode())
                    (pathlib.Path(folder) / "changelog").unlink(missing_ok=True)
                    done = subprocess.run([OPTIONS.cmake, "-DNEWS=NEWS", f"-DVERSION={OPTIONS.version}", f"-DDATE={date}",
                                           f"-DMAINTAINER={OPTIONS.maintainer}", "-DOUTPUT=changelog", "-P", str(script)],
                                          cwd=folder, capture_output=True, text=True, timeout=TIMEOUT)
                    if error:
                        self.assertNotEqual(done.returncode, 0, f"not stopped; it wrote:\n{done.stdout}")
                        self.assertIn(error, " ".join(done.stderr.split()))
                        self.assertFalse((pathlib.Path(folder) / "changelog").exists(), "a changelog written")
                    else:
                        self.assertEqual(done.returncode, 0, done.stderr)
                        self.check_changelog((pathlib.Path(folder) / "changelog").read_text(encoding="utf-8"), news)

    def check_entries(self, format_, entries):
        """A tar archive's entries: exactly the layout's files under its root and the folders that
        hold them, owned by root, at the build's moment."""
        root = self.named(self.formats[format_]["root"])
        self.check_notices_present(format_, {path.removeprefix(root) for path in entries})
        files = {root + path: kind for path, kind in self.formats[format_]["files"].items()}
        folders = {"/".join(path.split("/")[:depth]) + "/"
                   for path in files for depth in range(1, path.count("/") + 1)}
        self.assertEqual(sorted(entries), sorted(set(files) | folders))
        # In name order, folder by folder, so that the bytes do not depend on how the file system
        # that the package was made on lists a folder.
        self.assertEqual(list(entries), sorted(entries, key=lambda path: path.rstrip("/").split("/")))
        for path, (entry, data) in entries.items():
            with self.subTest(path=path):
                self.assertEqual((entry.uid, entry.gid), (0, 0), "owner")
                if path in folders:
                    self.assertTrue(entry.isdir())
                    self.assertEqual(entry.mode & 0o7777, 0o755, f"folder mode {oct(entry.mode)}")
                else:
                    self.assertTrue(entry.isfile(), "not a regular file")
                    mode = 0o755 if files[path] == "executable" else 0o644
                    self.assertEqual(entry.mode & 0o7777, mode, f"mode {oct(entry.mode)}")
                    self.check_file(files[path], data)

    def test_time_stamps(self):
        """Every time stamp of every package in the folder, whichever packages the build makes, is
        the build's moment (in a DOS time, as near as two-second steps from 1980 can say it)."""
        with self.subTest(moment=OPTIONS.epoch):
            if OPTIONS.release_date and int(OPTIONS.epoch) != self.epoch:
                self.fail(f"the build's moment came from the release date {OPTIONS.release_date} but is not "
                          f"that day's midnight UTC ({self.epoch})")
        dos = max(self.moment.timetuple()[:5] + (self.moment.second & ~1,), (1980, 1, 1, 0, 0, 0))
        for package in sorted(p for p in self.made.iterdir() if p.is_file() and p.name != "SHA256SUMS"):
            with self.subTest(package=package.name):
                stamps = time_stamps(package)
                self.assertTrue(stamps, f"no way to read the time stamps of {package.name}")
                wrong = [f"{where}: {stamp}" for where, stamp in stamps
                         if stamp is not None and stamp != (dos if isinstance(stamp, tuple) else self.epoch)]
                if wrong:
                    self.fail(f"not at the build's moment, {self.moment:%Y-%m-%d %H:%M:%S} UTC ({self.epoch}):\n  "
                              + "\n  ".join(wrong))

    def test_every_package_is_made(self):
        """The packages and SHA256SUMS, and nothing else: no folder of CPack's work."""
        made = sorted(p.name + ("/" if p.is_dir() else "") for p in self.made.iterdir())
        self.assertEqual(made, sorted([self.named(f["name"]) for f in self.formats.values()] + ["SHA256SUMS"]))

    def test_tarball_has_the_name_users_are_told(self):
        """The tarball is published under the name that choices.json gives its triple: the name that
        users are told, whatever the preset, the toolchain file or the packaging make of it."""
        if "tar.gz" not in self.formats:
            self.skipTest("this build makes no .tar.gz")
        if not OPTIONS.triple:
            self.fail("no --triple: which name the tarball must bear cannot be told")
        where = choices.FILE
        told = choices.Choices(self.sources).tarballs()
        self.assertIn(OPTIONS.triple, told, f"{where}: the targets have no row for {OPTIONS.triple}, "
                      "whose tarball this build publishes")
        source = self.named(LAYOUT["Linux"]["source"]["name"])
        published = sorted(p.name for p in self.made.iterdir() if p.name.endswith(".tar.gz") and p.name != source)
        self.assertEqual(published, [told[OPTIONS.triple]],
                         f"the tarball published for {OPTIONS.triple} is not the one that {where} names")

    def test_second_run_merges(self):
        """A later package run into the same folder publishes its packages beside the others, and
        SHA256SUMS lists those that are there, in name order, which sha256sum then finds as listed."""
        before = {name: digest for digest, name in
                  (line.split("  ", 1) for line in (self.made / "SHA256SUMS").read_text().splitlines())}
        before[STAND_IN[0]] = hashlib.sha256(STAND_IN[1]).hexdigest()
        published = sorted(before)
        for case, gone, again, made in SECOND_RUNS:
            with self.subTest(case), tempfile.TemporaryDirectory() as folder:
                packages, work = pathlib.Path(folder, "packages"), pathlib.Path(folder, "cpack")
                shutil.copytree(self.made, packages)
                (packages / STAND_IN[0]).write_bytes(STAND_IN[1])
                (packages / "SHA256SUMS").write_text("".join(f"{before[name]}  {name}\n" for name in published))
                work.mkdir()
                for index in gone:
                    (packages / published[index]).unlink()
                made_again = [work / published[index] for index in again]
                made_beside = [work / name for name in made]
                for path in made_again + made_beside:
                    path.write_bytes(f"{case}: {path.name}\n".encode())
                run(OPTIONS.cmake, f"-DCPACK_KORVALEN_PUBLISH={packages}",
                    f"-DCPACK_PACKAGE_FILES={';'.join(map(str, made_again))}",
                    f"-DCPACK_KORVALEN_MADE={';'.join(map(str, made_beside))}",
                    "-P", str(self.sources / "cmake" / "publish.cmake"))
                expected = {name: digest for name, digest in before.items()
                            if name not in {published[index] for index in gone}}
                expected.update({path.name: hashlib.sha256(path.read_bytes()).hexdigest()
                                 for path in made_again + made_beside})
                lines = (packages / "SHA256SUMS").read_text().splitlines()
                self.assertEqual([line.split("  ", 1)[-1] for line in lines], sorted(expected),
                                 "the names in SHA256SUMS: the packages that are there, in name order")
                self.assertEqual(lines, [f"{expected[name]}  {name}" for name in sorted(expected)],
                                 "SHA256SUMS: each package's checksum")
                checked = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=packages,
                                         capture_output=True, text=True, timeout=TIMEOUT)
                self.assertEqual(checked.returncode, 0, f"sha256sum --check: {checked.stdout}{checked.stderr}")

    def test_a_deleted_file_is_not_released(self):
        """A file gone from the sources is neither copied nor listed, and the source release is
        made without it, whichever rule chooses the sources: git's list of a checkout, where it is
        still tracked; a source release's MANIFEST, which still lists it; the files of a tree with
        neither, as a git archive unpacks."""
        if "source" not in self.formats:
            self.skipTest("this build makes no source release")
        kept = ["CMakeLists.txt", "doc/kept.txt", "run"]
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            checkout = folder / "checkout"
            for name in kept + ["doc/gone.txt", "gone.txt"]:
                (checkout / name).parent.mkdir(parents=True, exist_ok=True)
                (checkout / name).write_text(f"{name}\n")
            git = ("git", "-C", str(checkout), "-c", "user.name=test", "-c", "user.email=test@test.invalid")
            run(*git, "init", "-q")
            run(*git, "add", ".")
            run(*git, "commit", "-q", "-m", "the fixture")
            # An unpacked source release of it, as the build copies one: the files and MANIFEST.
            release = folder / "release"
            run(OPTIONS.cmake, f"-DSOURCES={checkout}", f"-DCOPY={release}",
                "-P", str(self.sources / "cmake" / "source_files.cmake"))
            archive = folder / "archive"
            shutil.copytree(checkout, archive, ignore=shutil.ignore_patterns(".git"))
            for tree in (checkout, release, archive):
                for name in ("doc/gone.txt", "gone.txt"):
                    (tree / name).unlink()
            for rule, tree in (("a checkout", checkout), ("a source release", release),
                               ("a tree with neither", archive)):
                with self.subTest(rule):
                    self.assertEqual(self.release_of(tree, folder / f"{tree.name}-cpack"), kept,
                                     f"the files that the release of {rule} lists, two of them deleted")

    def release_of(self, sources: pathlib.Path, work: pathlib.Path):
        """Makes the source release of SOURCES in WORK as the package step does (source_release.cmake);
        the files that its MANIFEST lists, which must be those it holds."""
        (work / "staging").mkdir(parents=True)
        made = subprocess.run(
            ["env", "SOURCE_DATE_EPOCH=0", OPTIONS.cmake, f"-DCPACK_KORVALEN_SOURCES={sources}",
             "-DCPACK_KORVALEN_RELEASE=fixture-1", f"-DCPACK_TEMPORARY_DIRECTORY={work / 'staging'}",
             f"-DCPACK_PACKAGE_DIRECTORY={work}", "-P", str(self.sources / "cmake" / "source_release.cmake")],
            capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(made.returncode, 0, f"the source release of {sources} was not made:\n{made.stderr}")
        entries = tar_entries((work / "fixture-1.tar.gz").read_bytes())
        listed = entries.get("fixture-1/MANIFEST", (None, b""))[1].decode().splitlines()
        held = sorted(path.removeprefix("fixture-1/") for path, (entry, _) in entries.items()
                      if entry.isfile() and path != "fixture-1/MANIFEST")
        self.assertEqual(held, listed, f"the files that the release of {sources} holds, and those it lists")
        return listed

    def test_source_release(self):
        """The source files, under one folder, in name order, owned by root, at the build's moment,
        each as it is in the sources, with the list of them, which is git's list in a checkout and
        a tree's files, less its build folders, in a git archive unpacked."""
        if "source" not in self.formats:
            self.skipTest("this build makes no source release")
        root = self.named(self.formats["source"]["root"])
        entries = tar_entries(self.package("source").read_bytes())
        listed = entries.get(root + "MANIFEST", (None, None))[1]
        self.assertIsNotNone(listed, "the source release holds no MANIFEST")
        files = listed.decode().splitlines()
        if (self.sources / ".git").exists():
            tracked = run("git", "-C", str(self.sources), "ls-files", "-z").decode().split("\0")
            expected = sorted(name for name in tracked if name and (self.sources / name).is_file())
        elif (self.sources / "MANIFEST").exists():
            expected = (self.sources / "MANIFEST").read_text().splitlines()
        else:
            expected = tree_files(self.sources)
        self.assertEqual(files, expected, "the files that MANIFEST lists")
        folders = {root} | {root + "/".join(name.split("/")[:depth]) + "/"
                            for name in files for depth in range(1, name.count("/") + 1)}
        self.assertEqual(sorted(entries), sorted(folders | {root + name for name in files + ["MANIFEST"]}))
        self.assertEqual(list(entries), sorted(entries, key=lambda path: path.rstrip("/").split("/")))
        for path, (entry, data) in entries.items():
            with self.subTest(path=path):
                self.assertEqual((entry.uid, entry.gid, entry.mtime), (0, 0, int(OPTIONS.epoch)))
                if path in folders:
                    self.assertEqual((entry.isdir(), entry.mode & 0o7777), (True, 0o755))
                    continue
                self.assertTrue(entry.isfile(), "not a regular file")
                name = path.removeprefix(root)
                if name == "MANIFEST":
                    continue
                source = self.sources / name
                runnable = source.stat().st_mode & 0o100
                self.assertEqual(entry.mode & 0o7777, 0o755 if runnable else 0o644, "mode")
                self.assertTrue(data == source.read_bytes(), f"not the {name} of the sources")

    def test_checksums(self):
        """SHA256SUMS lists every package, in name order, and sha256sum finds each one as listed."""
        sums = self.made / "SHA256SUMS"
        self.assertTrue(sums.is_file(), f"no {sums}")
        names = [line.split("  ", 1)[1] for line in sums.read_text().splitlines()]
        packages = sorted(p.name for p in self.made.iterdir() if p.is_file() and p.name != "SHA256SUMS")
        self.assertEqual(names, packages, "the packages that SHA256SUMS lists")
        checked = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=self.made,
                                 capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(checked.returncode, 0, f"sha256sum --check: {checked.stdout}{checked.stderr}")

    def test_tarball(self):
        if "tar.gz" not in self.formats:
            self.skipTest("this build makes no .tar.gz")
        self.check_entries("tar.gz", tar_entries(self.package("tar.gz").read_bytes()))

    def test_zip(self):
        if "zip" not in self.formats:
            self.skipTest("this build makes no .zip")
        files = zip_files(self.package("zip"), self.named(self.formats["zip"]["root"]))
        layout = self.check_listing("zip", files)
        for path, (mode, content) in files.items():
            with self.subTest(path=path):
                run_bits = 0o111 if layout[path] == "executable" else 0
                self.assertEqual(mode & 0o111, run_bits, f"run bits of {oct(mode)}")
                self.check_file(layout[path], content)

    def test_msi(self):
        if "msi" not in self.formats:
            self.skipTest("this build makes no .msi")
        files = msi_files(self.package("msi"))
        layout = self.check_listing("msi", files)
        for path, content in files.items():
            with self.subTest(path=path):
                self.check_file(layout[path], content)

    def test_deb_files(self):
        if "deb" not in self.formats:
            self.skipTest("this build makes no .deb")
        self.check_entries("deb", tar_entries(run("dpkg-deb", "--fsys-tarfile", str(self.package("deb")))))

    def test_deb_under_umasks(self):
        """Made under a umask that takes bits from the folders cpack makes, the .deb is the one made under
        the tests' own, every folder of it drwxr-xr-x."""
        if "deb" not in self.formats:
            self.skipTest("this build makes no .deb")
        made = self.package("deb")
        for umask in UMASKS:
            with self.subTest(umask=f"{umask:03o}"), tempfile.TemporaryDirectory() as folder:
                packages, work = pathlib.Path(folder, "packages"), pathlib.Path(folder, "cpack")
                done = subprocess.run([OPTIONS.cpack, "--config", OPTIONS.config, "-B", str(work),
                                       "-D", f"CPACK_KORVALEN_PUBLISH={packages}"],
                                      capture_output=True, text=True, timeout=TIMEOUT, umask=umask)
                self.assertEqual(done.returncode, 0, f"cpack under umask {umask:03o}:\n{done.stdout}{done.stderr}")
                again = packages / made.name
                self.check_entries("deb", tar_entries(run("dpkg-deb", "--fsys-tarfile", str(again))))
                self.assertTrue(again.read_bytes() == made.read_bytes(),
                                f"the .deb made under umask {umask:03o} is not the one made under the tests' umask")

    def test_deb_control(self):
        if "deb" not in self.formats:
            self.skipTest("this build makes no .deb")
        fields = deb822(run("dpkg-deb", "--field", str(self.package("deb"))).decode("utf-8"))
        expected = {
            "Package": "korvalen",
            "Version": OPTIONS.version,
            "Architecture": run("dpkg", "--print-architecture").decode().strip(),
            "Maintainer": OPTIONS.maintainer,
            "Section": "utils",
            "Priority": "optional",
        }
        self.assertEqual({name: fields.get(name) for name in expected}, expected)
        self.assertNotIn("Homepage", fields)
        # Found by dpkg-shlibdeps in the dynamic executable: the C and C++ run-times.
        depends = [d.split(" (")[0] for d in fields.get("Depends", "").split(", ")]
        self.assertIn("libc6", depends)
        self.assertIn("libstdc++6", depends)
        summary, _, extended = fields["Description"].partition("\n")
        self.assertEqual(summary, OPTIONS.description)
        self.assertGreaterEqual(len(extended.split("\n")), 2, "no extended description")
        self.assertTrue(all(len(line) < 80 for line in extended.split("\n")), "a line of 80 or more")
        control = tar_entries(run("dpkg-deb", "--ctrl-tarfile", str(self.package("deb"))))
        self.assertEqual({path: entry.mode & 0o7777 for path, (entry, _) in control.items()},
                         {"control": 0o644, "md5sums": 0o644})


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    for option in ("--packages", "--system", "--processor", "--version", "--epoch",
                   "--description", "--maintainer", "--sources", "--executable", "--strip", "--cmake"):
        parser.add_argument(option, required=True)
    parser.add_argument("--formats", nargs="+")
    parser.add_argument("--release-date")
    parser.add_argument("--strip-options", default="", type=lambda text: [o for o in text.split(";") if o])
    parser.add_argument("--notices", action="store_true")
    parser.add_argument("--record")
    parser.add_argument("--triple")
    parser.add_argument("--ar")
    parser.add_argument("--cpack")
    parser.add_argument("--config")
    OPTIONS = parser.parse_args()
    if "deb" in (OPTIONS.formats or LAYOUT.get(OPTIONS.system, ())) and not (OPTIONS.cpack and OPTIONS.config):
        parser.error("a .deb is made again: that needs --cpack and --config")
    if OPTIONS.notices and not (OPTIONS.record and OPTIONS.ar):
        parser.error("--notices needs --record and --ar")
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
