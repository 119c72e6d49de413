#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Configures the sources with the build's moment given each way it can be, in time zones on both
sides of UTC, and checks the dates and the moment that the configure step writes.

Usage: test_moment.py --sources FOLDER --work FOLDER --cmake PATH --ninja PATH
                      --release-date YYYY-MM-DD -- CONFIGURE-ARGUMENTS...

Two build folders, configured with the arguments given, once linked statically with the notices
and once as the Debian build (which carries the changelog), are configured again for each case,
with nothing built. In each, the manual page, the moment that every package's time stamps carry
(cpack_options.cmake), and the date that the build gives the notices' written offer must say the
expected moment, in UTC; the changelog's newest entry keeps its date from NEWS (the release date),
whatever the moment. A moment
given empty, not in whole seconds or beyond what a date can say must stop the configure step,
saying why. Without configuring, the seconds that the build works out from a release date are held
against Python's calendar for the first and last day of every month of years of each kind, and a
date that is none, or 1970-01-01 (the moment 0, which no build is dated), must be refused.
"""

import argparse
import calendar
import concurrent.futures
import datetime
import os
import pathlib
import re
import shutil
import sys
import unittest

sys.dont_write_bytecode = True  # importing the helper writes nothing into the sources
from build_step import run_step  # noqa: E402
from command_line import parser_requiring  # noqa: E402

OPTIONS = argparse.Namespace()
TIMEOUT = 120  # seconds for one configure step or one command of the build
UTC = datetime.timezone.utc

# 22:13:20 UTC, already the next day in Tokyo; 01:00 UTC, still the day before in New York.
LATE, EARLY = 1700000000, 1700010000
# How the moment is given (-DKORVALEN_SOURCE_DATE_EPOCH, SOURCE_DATE_EPOCH), the time zone, and
# the moment expected (None: midnight UTC of the release date).
CASES = [
    ("the option", LATE, None, "Asia/Tokyo", LATE),
    ("the option", EARLY, None, "America/New_York", EARLY),
    ("the environment", None, LATE, "Asia/Tokyo", LATE),
    ("the environment", None, EARLY, "America/New_York", EARLY),
    ("the release date", None, None, "Asia/Tokyo", None),
    ("the release date", None, None, "America/New_York", None),
    ("the option before the environment", EARLY, LATE, "America/New_York", EARLY),
    ("the last moment a date can say", None, "0253402300799", "Asia/Tokyo", 253402300799),
]
# Moments that stop the configure step, and the reason it must give.
BAD = [
    ("", "not a number of seconds"),
    ("tomorrow", "not a number of seconds"),
    ("-1", "not a number of seconds"),
    ("1700000000.5", "not a number of seconds"),
    ("253402300800", "later than 253402300799"),
    ("99999999999999999999999", "later than 253402300799"),
]

# Release dates, each held against Python's calendar: the first and last day of every month of the
# first years, of leap years and common ones, of a century that is no leap year and one that is,
# and of years far ahead up to the last that four digits can write; and days in the middle of
# months. 1970-01-01 is refused, so the first year starts the day after (86400).
YEARS = (1970, 1971, 1999, 2000, 2023, 2024, 2026, 2038, 2100, 2400, 9999)
DATES = [datetime.date(1970, 1, 2)] + [datetime.date(year, month, day) for year in YEARS for month in range(1, 13)
         for day in (1, calendar.monthrange(year, month)[1]) if (year, month, day) != (1970, 1, 1)] + \
    [datetime.date(2024, 2, 28), datetime.date(2026, 3, 15), datetime.date(2026, 12, 21)]
# Release dates that are refused, and the reason given.
REFUSED = [
    ("1970-01-01", "is not a real date after 1970-01-01"),
    ("1969-12-31", "is not a real date after 1970-01-01"),
    ("2026-02-29", "is not a real date after 1970-01-01"),
    ("2100-02-29", "is not a real date after 1970-01-01"),
    ("2026-04-31", "is not a real date after 1970-01-01"),
    ("2026-00-10", "is not a real date after 1970-01-01"),
    ("2026-13-01", "is not a real date after 1970-01-01"),
    ("2026-03-00", "is not a real date after 1970-01-01"),
    ("2026-3-15", "is not YYYY-MM-DD"),
]


def date_epochs(dates):
    """Runs date_epoch.cmake on DATES: its status, {date: seconds} that it printed, its errors."""
    done = run_step("date_epoch.cmake", [OPTIONS.cmake, f"-DSOURCE={OPTIONS.sources}", f"-DDATES={';'.join(dates)}",
                                         "-P", pathlib.Path(__file__).with_name("date_epoch.cmake")],
                    TIMEOUT, check=False)
    said = dict(re.findall(r"^-- date (\S+) (\S+)$", done.stdout, re.M))
    return done.returncode, said, " ".join(done.stderr.split())


def environment(moment, zone):
    """This process's environment with SOURCE_DATE_EPOCH set to MOMENT (or taken away) and TZ."""
    env = {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}
    if moment is not None:
        env["SOURCE_DATE_EPOCH"] = str(moment)
    env["TZ"] = zone
    return env


class Tree:
    """A build folder, configured again for each case."""

    def __init__(self, name, extra):
        self.path = pathlib.Path(OPTIONS.work) / name
        self.arguments = [*OPTIONS.configuration, *extra]
        shutil.rmtree(self.path, ignore_errors=True)

    def configure(self, option, moment, zone):
        given = [f"-DKORVALEN_SOURCE_DATE_EPOCH={option}"] if option is not None else \
            ["-UKORVALEN_SOURCE_DATE_EPOCH"]
        return run_step("configure", [OPTIONS.cmake, "-S", OPTIONS.sources, "-B", self.path, *self.arguments,
                                      *given, "--no-warn-unused-cli"], TIMEOUT, check=False,
                        env=environment(moment, zone))

    def dates(self):
        """What the folder's files say of the moment: {what: text}."""
        said = {}
        page = (self.path / "korvalen.1").read_text()
        said["manual page"] = re.search(r'^\.TH KORVALEN 1 "([^"]*)"', page, re.M).group(1)
        options = (self.path / "cpack_options.cmake").read_text()
        said["packages' time stamps"] = re.search(r'set\(ENV\{SOURCE_DATE_EPOCH\} "([^"]*)"\)', options).group(1)
        changelog = self.path / "changelog"
        if changelog.exists():
            said["changelog"] = re.search(r"^ -- .+?  (.+)$", changelog.read_text(), re.M).group(1)
        else:
            # The date that the build's command of the notices gives the written offer (the
            # packages' test reads the offer itself), without building what that command needs.
            commands = run_step("ninja -t commands", [OPTIONS.ninja, "-C", self.path, "-t", "commands",
                                                      "notices/THIRD-PARTY"], TIMEOUT).stdout
            date = re.search(r"(?:^| )-DDATE=(\S+)", commands.splitlines()[-1])
            said["written offer"] = date and date.group(1)
        return said


def expected(moment, changelog):
    """What the files must say of a moment."""
    at = datetime.datetime.fromtimestamp(moment, UTC)
    said = {"manual page": f"{at:%Y-%m-%d}", "packages' time stamps": str(moment)}
    if changelog:
        said["changelog"] = f"{datetime.date.fromisoformat(OPTIONS.release_date):%a, %d %b %Y} 00:00:00 +0000"
    else:
        said["written offer"] = f"{at:%Y-%m-%d}"
    return said


class Moment(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        release = datetime.datetime.combine(datetime.date.fromisoformat(OPTIONS.release_date), datetime.time(), UTC)
        cls.release = int(release.timestamp())
        cls.trees = [Tree("static", ["-DKORVALEN_STATIC=ON", "-DKORVALEN_NOTICES=ON", "-DKORVALEN_DEB=OFF"]),
                     Tree("deb", ["-DKORVALEN_STATIC=OFF", "-DKORVALEN_NOTICES=OFF", "-DKORVALEN_DEB=ON"])]

    def each_tree(self, check):
        """Runs CHECK(tree) on both folders at once; the failures of both."""
        with concurrent.futures.ThreadPoolExecutor(len(self.trees)) as pool:
            failures = [f for found in pool.map(check, self.trees) for f in found]
        if failures:
            self.fail("\n".join(failures))

    def test_every_source_of_the_moment(self):
        def check(tree):
            failures = []
            for how, option, moment, zone, wanted in CASES:
                wanted = self.release if wanted is None else wanted
                done = tree.configure(option, moment, zone)
                given = [f"-DKORVALEN_SOURCE_DATE_EPOCH={option}"] * (option is not None) + \
                    [f"SOURCE_DATE_EPOCH={moment}"] * (moment is not None)
                where = f"{tree.path.name}, {how} ({' '.join(given) or 'neither given'}), TZ={zone}"
                if done.returncode:
                    failures.append(f"{where}: the configure step failed:\n{done.stderr}")
                    continue
                said, should = tree.dates(), expected(wanted, tree.path.name == "deb")
                failures += [f"{where}: {what}: {said.get(what)} instead of {text}"
                             for what, text in should.items() if said.get(what) != text]
            return failures
        self.each_tree(check)

    def test_a_bad_moment_stops_the_configure_step(self):
        # Given as the option in one folder and in the environment in the other, so that both run at once.
        def check(tree):
            failures = []
            name = "SOURCE_DATE_EPOCH" if tree.path.name == "deb" else "KORVALEN_SOURCE_DATE_EPOCH"
            for value, reason in BAD:
                option, moment = (None, value) if name == "SOURCE_DATE_EPOCH" else (value, None)
                done = tree.configure(option, moment, "UTC0")
                if done.returncode == 0 or f"{name} is '{value}', {reason}" not in " ".join(done.stderr.split()):
                    failures.append(f"{tree.path.name}: {name}='{value}' gives status {done.returncode}, "
                                    f"without '{name} is '{value}', {reason}':\n{done.stderr}")
            return failures
        self.each_tree(check)

    def test_release_dates_against_pythons_calendar(self):
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            batch = pool.submit(date_epochs, [f"{date:%Y-%m-%d}" for date in DATES])
            refused = list(pool.map(lambda case: date_epochs([case[0]]), REFUSED))
        failures = []
        status, said, errors = batch.result()
        if status:
            failures.append(f"real dates refused (status {status}), after {len(said)} of {len(DATES)}: {errors}")
        # Once the script has ended well, every date must have its line: one it did not print fails.
        for date in DATES if status == 0 else DATES[:len(said)]:
            wanted = int(datetime.datetime.combine(date, datetime.time(), UTC).timestamp())
            if said.get(f"{date:%Y-%m-%d}") != str(wanted):
                failures.append(f"{date:%Y-%m-%d}: {said.get(f'{date:%Y-%m-%d}')} seconds instead of {wanted}")
        for (date, reason), (status, said, errors) in zip(REFUSED, refused):
            if status == 0 or f"the release date '{date}' {reason}" not in errors:
                failures.append(f"{date} gives status {status} and {said.get(date)} seconds, without "
                                f"'the release date '{date}' {reason}': {errors}")
        if failures:
            self.fail("\n".join(failures))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(OPTIONS.work, ignore_errors=True)


def main():
    global OPTIONS
    parser = parser_requiring("--sources", "--work", "--cmake", "--ninja", "--release-date")
    parser.add_argument("configuration", nargs="*")
    OPTIONS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
