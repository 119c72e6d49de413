#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Builds the packages from the sources as a source release holds them, and checks that they are
this build's packages, byte for byte, dated the release date.

Usage: test_source_archive.py --sources FOLDER --work FOLDER --cmake PATH --packages FOLDER
                              --release-date YYYY-MM-DD --epoch SECONDS --moment-source NAME
                              [--release TARBALL] [--lintian-test test_lintian.py --lintian PATH]
                              -- CONFIGURE-ARGUMENTS...

The sources are the source release TARBALL unpacked, or else a copy of the sources as a release
holds them (source_copy.py); either sits where git finds no repository, and is configured with the
arguments given and no SOURCE_DATE_EPOCH, in a build folder of a random name inside it, as
distributions build. Its packages must equal this build's, in the packages FOLDER, SHA256SUMS and
the source release among them; every time in a .deb (its member headers, every entry of its
archives, the changelog's newest signature, the manual page's date) must be the release date at midnight
UTC, and lintian must find no error or warning in it.
Skipped (status 77) when this build's moment came from elsewhere (--moment-source SOURCE_DATE_EPOCH
or KORVALEN_SOURCE_DATE_EPOCH): its packages cannot then be the release's. Never when it came from
the release date (KORVALEN_RELEASE_DATE), which it must then be.
"""

import datetime
import gzip
import io
import os
import pathlib
import re
import secrets
import shutil
import subprocess
import sys
import tarfile

sys.dont_write_bytecode = True  # importing the helpers writes nothing into the sources
from ar_archive import ar_members  # noqa: E402
from build_step import run_step  # noqa: E402
from command_line import parser_requiring  # noqa: E402
from source_copy import copy_sources  # noqa: E402
from verdict import verdict  # noqa: E402

SKIP = 77
TIMEOUT = {"configure": 180, "build": 600, "lintian": 300, "git": 30}


def check_dates(deb: pathlib.Path, moment: datetime.datetime):
    """Every time in the .deb: the failures, as text."""
    epoch = int(moment.timestamp())
    failures = []
    for name, time, content in ar_members(deb.read_bytes()):
        if time != epoch:
            failures.append(f"{deb.name}: the member {name} is dated {time}, not {epoch}")
        if not name.startswith(("control.tar", "data.tar")):
            continue
        with tarfile.open(fileobj=io.BytesIO(content), mode="r:*") as archive:
            for entry in archive:
                if entry.mtime != epoch:
                    failures.append(f"{deb.name}: {name}: {entry.name} is dated {entry.mtime}, not {epoch}")
                if entry.name.endswith("changelog.gz"):
                    text = gzip.decompress(archive.extractfile(entry).read()).decode()
                    signed = f"{moment:%a, %d %b %Y %H:%M:%S} +0000"
                    newest = re.search(r"^ -- .+?  (.+)$", text, re.M)
                    if not newest or newest.group(1) != signed:
                        failures.append(f"{deb.name}: the changelog's newest entry is not signed at {signed}")
                elif entry.name.endswith("korvalen.1.gz"):
                    page = gzip.decompress(archive.extractfile(entry).read()).decode()
                    if f'\n.TH KORVALEN 1 "{moment:%Y-%m-%d}" ' not in page:
                        failures.append(f"{deb.name}: the manual page is not dated {moment:%Y-%m-%d}")
    return failures


def main():
    parser = parser_requiring("--sources", "--work", "--cmake", "--packages", "--release-date", "--epoch",
                              "--moment-source")
    parser.add_argument("--release")
    parser.add_argument("--lintian-test")
    parser.add_argument("--lintian")
    parser.add_argument("configuration", nargs="*")
    options = parser.parse_args()

    release = datetime.datetime.combine(datetime.date.fromisoformat(options.release_date),
                                        datetime.time(), datetime.timezone.utc)
    if options.moment_source != "KORVALEN_RELEASE_DATE":
        print(f"SKIP: this build's moment is {options.epoch}, given by {options.moment_source}, not the "
              f"release date {options.release_date}: its packages are not the release's")
        return SKIP
    if int(options.epoch) != int(release.timestamp()):
        sys.exit(f"FAIL: this build's moment came from the release date {options.release_date}, yet it is "
                 f"{options.epoch}, not that day's midnight UTC ({int(release.timestamp())})")

    sources, work = pathlib.Path(options.sources), pathlib.Path(options.work)
    shutil.rmtree(work, ignore_errors=True)
    built = pathlib.Path(options.packages)
    if options.release:
        # The source release as a packager unpacks it: one folder, with no history.
        with tarfile.open(options.release) as archive:
            tops = {name.split("/", 1)[0] for name in archive.getnames()}
            if len(tops) != 1:
                sys.exit(f"FAIL: {options.release} holds {sorted(tops)}, not one folder")
            # Python's own checks of each member, where this Python has them.
            archive.extractall(work, **({"filter": "data"} if hasattr(tarfile, "data_filter") else {}))
        copy = work / tops.pop()
        print(f"unpacked {options.release} into {copy}")
    else:
        copy = work / "korvalen"
        print(f"copied to {copy}: {copy_sources(options.cmake, sources, copy)}")
    # Built inside the sources, as distributions do, in a folder of a name that no rule knows.
    tree = copy / f"obj-{secrets.token_hex(4)}"

    # No moment from the environment, and no repository to be found above the copy.
    environment = {name: value for name, value in os.environ.items()
                   if name != "SOURCE_DATE_EPOCH" and not name.startswith("GIT_")}
    environment["GIT_CEILING_DIRECTORIES"] = str(work)
    git = shutil.which("git")
    if git:
        found = subprocess.run([git, "-C", str(copy), "rev-parse", "--git-dir"], env=environment,
                               capture_output=True, timeout=TIMEOUT["git"])
        if found.returncode == 0:
            sys.exit(f"FAIL: git finds a repository for the copy: {found.stdout.decode().strip()}")

    run_step("configure", [options.cmake, "-S", copy, "-B", tree, *options.configuration, "--no-warn-unused-cli"],
             TIMEOUT["configure"], env=environment)
    run_step("build", [options.cmake, "--build", tree, "--target", "package"], TIMEOUT["build"], env=environment)

    failures = []
    made = sorted(p.name for p in (tree / "packages").iterdir() if p.is_file())
    expected = sorted(p.name for p in built.iterdir() if p.is_file())
    if not made or made != expected:
        failures.append(f"the copy makes the packages {made}, this build {expected}")
    for name in sorted(set(made) & set(expected)):
        ours, theirs = (tree / "packages" / name).read_bytes(), (built / name).read_bytes()
        print(f"{name}: {len(ours)} bytes, {'the same as' if ours == theirs else 'NOT the same as'} this build's")
        if ours != theirs:
            failures.append(f"{name} from the copy differs from this build's (in {work} and {built})")
        if name.endswith(".deb"):
            failures += check_dates(tree / "packages" / name, release)

    if any(name.endswith(".deb") for name in made):
        checked = run_step("lintian", [sys.executable, options.lintian_test, "--packages", tree / "packages",
                                       "--lintian", options.lintian], TIMEOUT["lintian"], check=False)
        print(checked.stdout + checked.stderr, end="")
        if checked.returncode:
            failures.append("lintian finds fault with the copy's .deb (above)")

    return verdict(failures, work,
                   f"the packages built from {copy.name} are this build's, dated {options.release_date}")


if __name__ == "__main__":
    sys.exit(main())
