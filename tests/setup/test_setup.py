#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Runs tools/setup against stand-ins for dpkg, apt-get, sudo, id and os-release, one machine a
case, and checks what it says, what it asks apt-get and dpkg to do, and its status.

Usage: test_setup.py --setup tools/setup

Each case copies the script beside a small package list of its own and runs it with PATH holding
only the stand-ins and the few real tools the script uses, so that nothing is installed.
"""

import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

OPTIONS = argparse.Namespace()
TIMEOUT = 30  # seconds for one run of the script

PACKAGES = """\
# A list of the same form as tools/packages.txt.
run   builder      build-tool
run   libthing-dev
test  checker      check-tool   # a comment after a line
"""

# What os-release says on Debian 12 and 13, as those releases ship it.
DEBIAN_12 = """\
PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"
NAME="Debian GNU/Linux"
VERSION_ID="12"
VERSION="12 (bookworm)"
VERSION_CODENAME=bookworm
ID=debian
"""
DEBIAN_13 = """\
PRETTY_NAME="Debian GNU/Linux 13 (trixie)"
NAME="Debian GNU/Linux"
VERSION_ID="13"
VERSION="13 (trixie)"
VERSION_CODENAME=trixie
DEBIAN_VERSION_FULL=13.8
ID=debian
"""

# The stand-ins. Each logs its command line to $LOG; dpkg's state is one "package status" line a
# package in $STATE.
STAND_INS = {
    "dpkg-query": """\
        package=${@: -1}
        status=$(awk -v p="$package" '$1 == p { $1 = ""; print substr($0, 2) }' "$STATE")
        [[ -n $status ]] || { echo "dpkg-query: no packages found matching $package" >&2; exit 1; }
        printf '%s' "$status"
    """,
    "dpkg": """\
        echo "dpkg $*" >>"$LOG"
        # Finishes what is only unpacked; a package that needs reinstalling stays so.
        sed -i 's/ install ok unpacked$/ install ok installed/' "$STATE"
    """,
    "apt-get": """\
        echo "apt-get $*" >>"$LOG"
        [[ -z ${EXPECT_FRONTEND:-} || $DEBIAN_FRONTEND == noninteractive ]] || { echo "no frontend" >&2; exit 9; }
        if [[ $NETWORK == down ]]; then
          echo "W: Failed to fetch http://archive/dists/bookworm/InRelease  Temporary failure resolving 'archive'"
          [[ " $* " == *" update "* ]] && exit 0
          echo "E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?"
          exit 100
        fi
        if [[ " $* " == *" install "* ]]; then
          # A package this archive has no version of fails the whole install, as apt-get does.
          lacking=0
          for package in "$@"; do
            if [[ " $UNLOCATABLE " == *" $package "* ]]; then
              echo "E: Unable to locate package $package"
              lacking=1
            elif [[ " $NO_CANDIDATE " == *" $package "* ]]; then
              echo "E: Package '$package' has no installation candidate"
              lacking=1
            fi
          done
          ((lacking == 0)) || exit 100
          for package in "$@"; do
            [[ $package == -* || $package == install || $package == *::* ]] && continue
            grep -v "^$package " "$STATE" >"$STATE.new" || true
            echo "$package install ok installed" >>"$STATE.new"
            mv "$STATE.new" "$STATE"
          done
        fi
    """,
    "sudo": """\
        echo "sudo $*" >>"$LOG"
        [[ $SUDO == nopass ]] || { echo "sudo: a password is required" >&2; exit 1; }
        shift  # -n
        exec "$@"
    """,
    "id": 'echo "$USER_ID"',
}
REAL_TOOLS = ["bash", "env", "dirname", "mktemp", "tee", "grep", "rm", "awk", "sed", "mv", "true"]

# Who runs the script: its user id and what sudo does (None: no sudo; "nopass": sudo -n works;
# "password": sudo would ask for one).
USERS = {
    "root": (0, None),
    "a user with sudo": (1000, "nopass"),
    "a user without sudo": (1000, None),
    "a user whose sudo asks a password": (1000, "password"),
}
CAN_INSTALL = {"root", "a user with sudo"}


class Setup(unittest.TestCase):
    def machine(self, state, programs=(), dpkg=True, user_id=0, sudo=None, network="up",
                os_release=DEBIAN_12, archive_lacks=((), ())):
        """A machine: dpkg's state {package: status}, the programs on PATH, whether it has dpkg,
        who runs the script and what sudo does (None: no sudo; "nopass"; "password"), what its
        os-release says (None: it has none), and the packages its archive lacks (those it cannot
        locate, those with no installation candidate)."""
        made = tempfile.TemporaryDirectory()
        self.addCleanup(made.cleanup)
        folder = pathlib.Path(made.name)
        tools, bin_ = folder / "tools", folder / "bin"
        tools.mkdir()
        bin_.mkdir()
        # The script's bytes, executable whatever mode the sources give it (read-only, or
        # without the execute bit).
        shutil.copyfile(OPTIONS.setup, tools / "setup")
        (tools / "setup").chmod(0o755)
        (tools / "packages.txt").write_text(PACKAGES)
        for tool in REAL_TOOLS:
            (bin_ / tool).symlink_to(shutil.which(tool))
        stand_ins = dict(STAND_INS)
        if not dpkg:
            del stand_ins["dpkg-query"], stand_ins["dpkg"], stand_ins["apt-get"]
        if sudo is None:
            del stand_ins["sudo"]
        for program in programs:
            stand_ins[program] = "exit 0"
        for name, body in stand_ins.items():
            (bin_ / name).write_text("#!/usr/bin/env bash\n" + textwrap.dedent(body))
            (bin_ / name).chmod(0o755)
        (folder / "state").write_text("".join(f"{p} {s}\n" for p, s in state.items()))
        (folder / "log").write_text("")
        if os_release is not None:
            (folder / "os-release").write_text(os_release.replace("FOLDER", str(folder)))
        self.folder = folder
        self.environment = {"PATH": str(bin_), "STATE": str(folder / "state"),
                            "LOG": str(folder / "log"), "USER_ID": str(user_id),
                            "SUDO": sudo or "", "NETWORK": network, "EXPECT_FRONTEND": "yes",
                            "KORVALEN_OS_RELEASE": str(folder / "os-release"),
                            "UNLOCATABLE": " ".join(archive_lacks[0]),
                            "NO_CANDIDATE": " ".join(archive_lacks[1])}

    def setup(self, *arguments):
        done = subprocess.run([str(self.folder / "tools" / "setup"), *arguments], env=self.environment,
                              capture_output=True, text=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL)
        log = (self.folder / "log").read_text().splitlines()
        return done.returncode, done.stdout + done.stderr, log

    def state(self):
        return dict(line.split(" ", 1) for line in (self.folder / "state").read_text().splitlines())

    INSTALLED = "install ok installed"

    @staticmethod
    def as_root(log):
        """What ran, less sudo's own lines: the same for root and for a user through sudo."""
        return [line for line in log if not line.startswith("sudo ")]

    def test_installed_needs_nothing(self):
        # Everything there: no apt-get and no sudo, so neither the network nor root, for every user.
        for user, (user_id, sudo) in USERS.items():
            with self.subTest(user=user):
                self.machine({"builder": self.INSTALLED, "libthing-dev": self.INSTALLED},
                             user_id=user_id, sudo=sudo, network="down")
                status, said, log = self.setup("run")
                self.assertEqual((status, log), (0, []), said)
                self.assertIn("the 2 packages of the run set are installed", said)

    def test_installs_only_what_is_missing(self):
        rows = [
            # set, user id, sudo, what apt-get runs through
            ("run", 0, None, []),
            ("test", 0, "nopass", []),
            ("run", 1000, "nopass", ["sudo -n env DEBIAN_FRONTEND=noninteractive"]),
        ]
        for set_, user_id, sudo, through in rows:
            with self.subTest(set=set_, user_id=user_id, sudo=sudo):
                self.machine({"builder": self.INSTALLED, "libthing-dev": "deinstall ok config-files"},
                             user_id=user_id, sudo=sudo)
                status, said, log = self.setup(set_)
                self.assertEqual(status, 0, said)
                wanted = ["libthing-dev"] + (["checker"] if set_ == "test" else [])
                apt = [line for line in log if line.startswith("apt-get")]
                self.assertEqual(len(apt), 2, log)
                self.assertRegex(apt[0], r"^apt-get .*\bupdate$")
                self.assertTrue(apt[1].endswith("install -y --no-install-recommends " + " ".join(wanted)), apt[1])
                sudo_lines = [line for line in log if line.startswith("sudo")]
                self.assertEqual(len(sudo_lines) > 1, bool(through), log)
                self.assertEqual({p: self.state()[p] for p in wanted}, {p: self.INSTALLED for p in wanted})

    def test_no_root_gives_the_command(self):
        for sudo, command in ((None, "as root: apt-get update && apt-get install --no-install-recommends libthing-dev"),
                              ("password", "sudo apt-get update && sudo apt-get install --no-install-recommends libthing-dev")):
            with self.subTest(sudo=sudo):
                self.machine({"builder": self.INSTALLED}, user_id=1000, sudo=sudo)
                status, said, log = self.setup("run")
                self.assertEqual(status, 1, said)
                self.assertIn(command, said)
                self.assertEqual([line for line in log if not line.startswith("sudo -n true")], [])

    def test_no_network(self):
        # Who can install meets the unreachable archive; who cannot is told the command first.
        for user, (user_id, sudo) in USERS.items():
            with self.subTest(user=user):
                self.machine({"builder": self.INSTALLED}, user_id=user_id, sudo=sudo, network="down")
                status, said, _ = self.setup("run")
                self.assertEqual(status, 1, said)
                if user in CAN_INSTALL:
                    self.assertIn("the network or the package archive cannot be reached", said)
                    self.assertIn("apt-get could not install: libthing-dev", said)
                else:
                    self.assertIn("installing needs root", said)
                    self.assertIn("apt-get install --no-install-recommends libthing-dev", said)

    def test_half_installed(self):
        for user, (user_id, sudo) in USERS.items():
            with self.subTest(user=user):
                # Only unpacked: dpkg finishes it, and apt-get is not needed.
                self.machine({"builder": "install ok unpacked", "libthing-dev": self.INSTALLED},
                             user_id=user_id, sudo=sudo)
                status, said, log = self.setup("run")
                self.assertIn("builder (install ok unpacked)", said)
                if user not in CAN_INSTALL:
                    # Told what to run, dpkg first; nothing run.
                    self.assertEqual((status, [line for line in log if line != "sudo -n true"]), (1, []), said)
                    self.assertRegex(said, r"dpkg --configure -a && (sudo )?apt-get update")
                    continue
                self.assertEqual((status, self.as_root(log)), (0, ["dpkg --configure -a"]), said)
                self.assertEqual("sudo -n env DEBIAN_FRONTEND=noninteractive dpkg --configure -a" in log, bool(user_id), log)
                # Needing a reinstall: installed again.
                self.machine({"builder": "reinstreq ok half-installed", "libthing-dev": self.INSTALLED},
                             user_id=user_id, sudo=sudo)
                status, said, log = self.setup("run")
                log = self.as_root(log)
                self.assertEqual((status, log[0]), (0, "dpkg --configure -a"), said)
                self.assertTrue(log[-1].endswith("install -y --no-install-recommends --reinstall builder"), log)
                # Still broken after apt-get: said, with what to try.
                self.machine({"builder": "reinstreq ok half-installed", "libthing-dev": self.INSTALLED},
                             user_id=user_id, sudo=sudo)
                (self.folder / "bin" / "apt-get").write_text("#!/usr/bin/env bash\nexit 0\n")
                status, said, _ = self.setup("run")
                self.assertEqual(status, 1, said)
                self.assertIn("still not installed: builder", said)
                self.assertIn("dpkg --configure -a && apt-get install --reinstall builder", said)

    def test_without_dpkg(self):
        # Nothing to install with, whoever runs it: the missing programs are named, with their
        # Debian packages.
        for user, (user_id, sudo) in USERS.items():
            with self.subTest(user=user):
                self.machine({}, dpkg=False, programs=["build-tool"], user_id=user_id, sudo=sudo)
                status, said, log = self.setup("run")
                self.assertEqual((status, log), (0, []), said)
                status, said, log = self.setup("test")
                self.assertEqual((status, log), (1, []), said)
                self.assertIn("check-tool (Debian's checker)", said)
                self.assertNotIn("build-tool", said)

    # What os-release says, and what tools/setup must read from it: the release it names (None:
    # one it does not know, and how it says where it looked).
    RELEASES = (
        ("Debian 12", DEBIAN_12, "bookworm"),
        ("Debian 13", DEBIAN_13, "trixie"),
        ("a quoted codename", 'ID=debian\nVERSION_CODENAME="trixie"\n', "trixie"),
        # Only VERSION_CODENAME counts: the Debian release a derivative names, before it or after,
        # is not the system's.
        ("a derivative of Debian 12", 'ID=linuxmint\nID_LIKE=debian\nDEBIAN_CODENAME=bookworm\n'
         'VERSION_CODENAME=faye\nUBUNTU_CODENAME=bookworm\n', "VERSION_CODENAME faye in"),
        ("a derivative naming Debian 12 last", 'ID=linuxmint\nID_LIKE=debian\nVERSION_CODENAME=faye\n'
         'UBUNTU_CODENAME=bookworm\nDEBIAN_CODENAME=bookworm\n', "VERSION_CODENAME faye in"),
        ("no codename, Debian 12 named elsewhere", 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\n'
         '#VERSION_CODENAME=bookworm\nVERSION_ID="12"\n', "no VERSION_CODENAME in"),
        ("no os-release", None, "no "),
        # Read, never run: a shell that ran it would make the file, and find Debian 12.
        ("a command in it", "VERSION_CODENAME=$(echo bookworm; echo ran >FOLDER/ran)\n",
         r"VERSION_CODENAME \$\(echo\ bookworm"),
    )
    UNKNOWN = ("tools/packages.txt names the packages of Debian 12 (bookworm) and 13 (trixie), and "
               "this system is neither")

    def test_release(self):
        # Debian 12 and 13 install as they are; any other system with dpkg is told so and installs
        # the same names all the same; without dpkg the release does not matter.
        for name, text, release in self.RELEASES:
            for dpkg in (True, False):
                with self.subTest(release=name, dpkg=dpkg):
                    self.machine({"builder": self.INSTALLED}, programs=["build-tool"], dpkg=dpkg,
                                 os_release=text)
                    status, said, log = self.setup("run")
                    self.assertEqual(status, 0, said)
                    self.assertFalse((self.folder / "ran").exists(), "os-release was run")
                    self.assertEqual([line.split()[-1] for line in log if " install " in line],
                                     ["libthing-dev"] if dpkg else [], log)
                    known = release in ("bookworm", "trixie")
                    self.assertEqual(self.UNKNOWN in said, dpkg and not known,
                                     f"tools/setup {'did not say' if dpkg and not known else 'said'} that this"
                                     f" system is neither Debian 12 nor 13 (its os-release: {name}): {said}")
                    if dpkg and not known:
                        self.assertIn(f"is neither ({release}", said)
                        self.assertIn("going on with the same package names", said)
                        self.assertIn("apt-get names any that this system's package archive lacks", said)

    def test_archive_lacks_a_package(self):
        # On a release whose archive has other names: apt-get fails the install, and the packages
        # it lacks are named apart from those it only did not install.
        self.machine({}, os_release="ID=debian\nVERSION_CODENAME=forky\n",
                     archive_lacks=(["libthing-dev"], ["checker"]))
        status, said, log = self.setup("test")
        self.assertEqual(status, 1, said)
        self.assertIn("is neither (VERSION_CODENAME forky in", said)
        self.assertIn("this system's package archive has no package named: libthing-dev checker (", said)
        self.assertIn("apt-get could not install: builder libthing-dev checker", said)
        self.assertNotIn("cannot be reached", said)

    def test_bad_use(self):
        self.machine({})
        for arguments in ((), ("all",), ("run", "test")):
            with self.subTest(arguments=arguments):
                status, said, log = self.setup(*arguments)
                self.assertEqual((status, log), (2, []), said)
                self.assertIn("usage: tools/setup run|test", said)
        # A list with one bad line among good ones, each bad in one way alone: refused, naming the
        # line, before anything is installed.
        good = "run builder build-tool\nrun libthing-dev\n"
        for fault, line in (("no package", "run"), ("a fourth field", "run checker check-tool extra"),
                            ("a set neither run nor test", "tset checker check-tool"),
                            ("a set that only begins with run", "runs checker check-tool")):
            with self.subTest(fault=fault):
                (self.folder / "tools" / "packages.txt").write_text(good + line + "\n")
                status, said, log = self.setup("run")
                self.assertEqual((status, log), (1, []), f"a list line with {fault} not refused: {said}")
                self.assertIn(f"packages.txt:3: not SET PACKAGE [COMMAND]: {line}", said)


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--setup", required=True)
    OPTIONS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
