# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Builds as a packager's sandbox does: as a user who is not root, from sources that cannot be
written. run_as_user() runs a command as that user (setpriv, from root), with a home of its own;
read_only_copy() copies the sources as a source release holds them (source_copy.py) and takes every
write bit away. identity() and writable() say what the user is and what it can write, so that a
test proves that its commands really ran so."""

import os
import pathlib
import subprocess

from source_copy import copy_sources

# nobody and nogroup on Debian; given as numbers, which need no entry in the user database.
USER = 65534
GROUP = 65534
READ_ONLY_FILE = 0o444
READ_ONLY_FOLDER = 0o555


def cannot_switch() -> str:
    """Why this process cannot run a command as another user, or "" when it can."""
    if os.geteuid() != 0:
        return f"not root (uid {os.geteuid()}): cannot run a command as the unprivileged user {USER}"
    return ""


def home_for_user(folder: pathlib.Path) -> pathlib.Path:
    """Makes FOLDER, and tmp in it, owned by the user: the home and temporary folder it writes."""
    (folder / "tmp").mkdir(parents=True)
    for path in (folder, folder / "tmp"):
        os.chown(path, USER, GROUP)
        path.chmod(0o700)
    return folder


def folder_for_user(folder: pathlib.Path) -> pathlib.Path:
    """Makes FOLDER, owned by the user (a build folder)."""
    folder.mkdir(parents=True)
    os.chown(folder, USER, GROUP)
    return folder


def as_user(setpriv: str, home: pathlib.Path, command, path: str):
    """The command line and environment that run COMMAND as the user, with no supplementary group,
    in an environment that holds only PATH, HOME and TMPDIR (home/tmp): none of root's own."""
    environment = {"PATH": path, "HOME": str(home), "TMPDIR": str(home / "tmp")}
    return [setpriv, f"--reuid={USER}", f"--regid={GROUP}", "--clear-groups", "--", *command], environment


def run_as_user(setpriv: str, home: pathlib.Path, command, path: str, timeout: float, **options):
    """Runs a short COMMAND (no build) as the user (as_user()). Returns subprocess.run's result."""
    line, environment = as_user(setpriv, home, command, path)
    return subprocess.run(line, env=environment, timeout=timeout, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, **options)


def identity(setpriv: str, home: pathlib.Path, path: str) -> str:
    """What `id` says of the user that run_as_user() runs as: "uid gid groups"."""
    said = []
    for option in ("-u", "-g", "-G"):
        done = run_as_user(setpriv, home, ["id", option], path, timeout=30, check=True)
        said.append(done.stdout.strip())
    return " ".join(said)


def writable(setpriv: str, home: pathlib.Path, path: str, folder: pathlib.Path):
    """The entries under FOLDER, itself included, that the user may write (access(2), by find)."""
    done = run_as_user(setpriv, home, ["find", str(folder), "-writable"], path, timeout=60, check=True)
    return done.stdout.splitlines()


def read_only_copy(cmake: str, sources: pathlib.Path, target: pathlib.Path) -> str:
    """Copies the sources into TARGET, which must not exist yet: files 0444, folders 0555, the
    program files' execute bits too taken away. Says what was copied."""
    copied = copy_sources(cmake, sources, target)
    for top, folders, files in os.walk(target, topdown=False):
        for name in files:
            if not os.path.islink(os.path.join(top, name)):
                os.chmod(os.path.join(top, name), READ_ONLY_FILE)
        os.chmod(top, READ_ONLY_FOLDER)
    return copied
