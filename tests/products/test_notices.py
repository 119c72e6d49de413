#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""The notices follow the link: an upgraded C library links korvalen again and rewrites its notice,
and a link that fails fails the build and leaves the record of the last one as it was.

Usage: test_notices.py --sources FOLDER --work FOLDER --cmake PATH --compiler PATH --ar PATH
                       -- CONFIGURE-OPTIONS... -- PACKAGES-TEST-ARGUMENTS...

A build of its own links with a copy of the C library (-L), which a stand-in dpkg-query first on
PATH says the package libc6-dev owns at a version of the test's. The copy is then "upgraded": it
gets other bytes and the stand-in another version. A build again must link korvalen again, with a
record and a THIRD-PARTY that name the new version, and the packages test (test_packages.py, with
the arguments given and this build's packages, record and executable) must pass; with THIRD-PARTY
edited to name another version, the same test must fail. Then the linker cannot write the
executable (a folder stands in its place): the build must fail there, the record untouched.
"""

import argparse
import pathlib
import os
import shutil
import sys
import unittest

sys.dont_write_bytecode = True  # importing the helper writes nothing into the sources
from build_step import run_step  # noqa: E402
from command_line import parser_requiring  # noqa: E402

OPTIONS = argparse.Namespace()
TIMEOUT = 600  # seconds for a configure step or a build

# The stand-in: the copied libc.a belongs to libc6-dev at the version in the file "version" beside
# it; everything else is asked of the real dpkg-query.
DPKG_QUERY = """#!/bin/sh
glibc={glibc}
if [ "$1" = --search ] && [ "$2" = "$glibc/libc.a" ]; then echo "libc6-dev:amd64: $2"; exit 0; fi
if [ "$1" = --show ] && [ "${{3%%:*}}" = libc6-dev ]; then cat "$glibc/version"; exit 0; fi
exec {real} "$@"
"""


class Notices(unittest.TestCase):
    def setUp(self):
        work = pathlib.Path(OPTIONS.work)
        shutil.rmtree(work, ignore_errors=True)
        self.glibc, self.build = work / "glibc", work / "build"
        self.glibc.mkdir(parents=True)
        found = self.run_tool(OPTIONS.compiler, "-print-file-name=libc.a").stdout.strip()
        shutil.copyfile(found, self.glibc / "libc.a")
        bin_ = work / "bin"
        bin_.mkdir()
        real = shutil.which("dpkg-query")
        self.assertTrue(real, "no dpkg-query on PATH")
        (bin_ / "dpkg-query").write_text(DPKG_QUERY.format(glibc=self.glibc, real=real))
        (bin_ / "dpkg-query").chmod(0o755)
        self.environment = dict(os.environ, PATH=f"{bin_}{os.pathsep}{os.environ['PATH']}")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)

    def run_tool(self, *command, check=True):
        """Runs COMMAND as a step of the nested build (build_step.py), named by its program."""
        return run_step(pathlib.Path(command[0]).name, command, TIMEOUT, check,
                        env=getattr(self, "environment", None))

    def add_member(self):
        """Other bytes in the copied C library: one more member, which nothing links. Its time goes
        back to an old one, as a package's files have their package's time, older than the link."""
        source, member = self.glibc / "upgrade.cpp", self.glibc / "upgrade.o"
        source.write_text("int korvalen_test_upgrade;\n")
        self.run_tool(OPTIONS.compiler, "-c", source, "-o", member)
        self.run_tool(OPTIONS.ar, "r", self.glibc / "libc.a", member)
        os.utime(self.glibc / "libc.a", (946684800, 946684800))

    def packages_test(self):
        """test_packages.py on this build's packages."""
        self.run_tool(OPTIONS.cmake, "--build", self.build, "--target", "package")
        return self.run_tool(sys.executable, pathlib.Path(__file__).with_name("test_packages.py"),
                             *OPTIONS.packages_test, "--packages", self.build / "packages",
                             "--record", self.build / "notices/linked-archives.txt",
                             "--executable", self.build / "korvalen", check=False)

    def test_an_upgraded_c_library_is_linked_again_and_named(self):
        self.run_tool(OPTIONS.cmake, "-S", OPTIONS.sources, "-B", self.build, *OPTIONS.configure,
                      f"-DCMAKE_EXE_LINKER_FLAGS=-L {self.glibc}")
        notice = self.build / "notices/THIRD-PARTY"
        # The first build, then the one after the upgrade.
        for version in ("2.36-9+test1", "2.36-9+test2"):
            with self.subTest(version=version):
                if version.endswith("2"):
                    self.add_member()
                (self.glibc / "version").write_text(version)
                self.run_tool(OPTIONS.cmake, "--build", self.build)
                record = (self.build / "notices/linked-archives.txt").read_text()
                self.assertIn(f"{self.glibc / 'libc.a'}\t", record, "the record names the copied libc.a")
                self.assertIn(f"\tlibc6-dev\t{version}\t", record)
                self.assertIn(f"libc.a of the Debian package libc6-dev, version {version}\n", notice.read_text())
                checked = self.packages_test()
                self.assertEqual(checked.returncode, 0, f"test_packages.py: {checked.stdout}{checked.stderr}")
        notice.write_text(notice.read_text().replace("2.36-9+test2", "2.36-9+test3"))
        checked = self.packages_test()
        self.assertNotEqual(checked.returncode, 0, "test_packages.py passed a notice that names another version")
        self.assertIn("libc.a of the Debian package libc6-dev, version 2.36-9+test2", checked.stderr)
        self.check_a_failed_link()

    def check_a_failed_link(self):
        """The linker cannot open its output: the build fails, and the record stays the last link's."""
        record = self.build / "notices/linked-archives.txt"
        before = record.read_bytes(), record.stat().st_mtime_ns
        executable = self.build / "korvalen"
        executable.unlink()
        executable.mkdir()
        # Older than what it is linked from, so that the build links it again.
        os.utime(executable, (0, 0))
        built = self.run_tool(OPTIONS.cmake, "--build", self.build, check=False)
        said = built.stdout + built.stderr
        self.assertIn("cannot open output file", said, "the link did not fail as the test made it")
        self.assertNotEqual(built.returncode, 0, f"the build went on after a link that failed:\n{said}")
        self.assertEqual((record.read_bytes(), record.stat().st_mtime_ns), before,
                         f"a link that failed rewrote its record {record}")


def main():
    global OPTIONS
    parser = parser_requiring("--sources", "--work", "--cmake", "--compiler", "--ar")
    parser.add_argument("rest", nargs=argparse.REMAINDER)
    OPTIONS = parser.parse_args()
    rest = OPTIONS.rest[1:] if OPTIONS.rest[:1] == ["--"] else OPTIONS.rest
    if "--" not in rest:
        parser.error("give the configure options, then -- and the packages test's arguments")
    split = rest.index("--")
    OPTIONS.configure, OPTIONS.packages_test = rest[:split], rest[split + 1:]
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
