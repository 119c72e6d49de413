#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Cross-builds the sources as distributions do (Debian's cross profile, Yocto, Buildroot): plain
cmake with a toolchain file for 64-bit ARM and no emulator, then ctest, as a packager runs it.

Usage: test_cross_without_emulator.py --sources FOLDER --work FOLDER --toolchain FILE --cmake PATH
                                      --ctest PATH --ninja PATH --compiler PATH

--compiler is the cross compiler that the toolchain file names, as this build found it (empty when
it is missing, which fails the test).
The build, configured out of the source tree with its tests on, must build korvalen and the unit
tests for aarch64, and its ctest must end with status 0, no test failed. The tests that run what
was built for the target (unit.suite, which stands for the unit tests, and every e2e. test) must
be reported skipped, each saying that it needs an emulator and which variable gives one; a test
that needs no target may pass. Beside that build, the same configure step asked to run the tests
on further qemu-user CPUs (KORVALEN_TARGET_QEMU_CPUS), which is impossible without an emulator,
must stop, naming what is missing.
"""

import os
import pathlib
import shutil
import subprocess
import sys
import xml.etree.ElementTree

sys.dont_write_bytecode = True  # importing the helpers writes nothing into the sources
from build_step import run_step, stop  # noqa: E402
from command_line import parser_requiring  # noqa: E402
from verdict import verdict  # noqa: E402

TIMEOUT = {"configure": 180, "build": 600, "tests": 120}
# What the skipped tests and the configure step say, for this target.
REASON = "needs an emulator for Linux aarch64: set CMAKE_CROSSCOMPILING_EMULATOR"
# ELF's machine number for AArch64 (e_machine), at byte 18 of a 64-bit little-endian file.
EM_AARCH64 = 183


def machine(path: pathlib.Path):
    """The ELF file's class, byte order and machine number, or None when it is no ELF file."""
    head = path.read_bytes()[:20]
    if len(head) < 20 or head[:4] != b"\x7fELF":
        return None
    return head[4], head[5], int.from_bytes(head[18:20], "little" if head[5] == 1 else "big")


def main():
    parser = parser_requiring("--sources", "--work", "--toolchain", "--cmake", "--ctest")
    parser.add_argument("--ninja", default="")
    parser.add_argument("--compiler", default="")
    options = parser.parse_args()
    for tool, name, package in ((options.ninja, "ninja", "ninja-build"),
                                (options.compiler, "aarch64-linux-gnu-g++", "g++-aarch64-linux-gnu")):
        if not tool:
            sys.exit(f"FAIL: {name} is missing: it comes with Debian's package {package}"
                     " (tools/setup test installs it)")
    work = pathlib.Path(options.work).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    # The build machine's compiler flags are not the target's, nor the leg's parallel level its ctest's.
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "CTEST_PARALLEL_LEVEL")}
    configure = [options.cmake, "-S", options.sources, "-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={options.ninja}",
                 f"-DCMAKE_TOOLCHAIN_FILE={options.toolchain}", "-DBUILD_TESTING=ON"]

    # The impossible ask, configured beside the build.
    asked = work / "more-cpus"
    impossible = subprocess.Popen(configure + ["-B", str(asked), "-DKORVALEN_TARGET_QEMU_CPUS=cortex-a53"],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=environment,
                                  stdin=subprocess.DEVNULL, start_new_session=True)

    build = work / "build"
    junit = work / "tests.xml"
    try:
        configured = run_step("configure", configure + ["-B", str(build)], TIMEOUT["configure"], env=environment)
        run_step("build", [options.cmake, "--build", str(build)], TIMEOUT["build"], env=environment)
        tested = run_step("tests", [options.ctest, "--test-dir", str(build), "--output-junit", str(junit)],
                          TIMEOUT["tests"], check=False, env=environment)
        try:
            refused, _ = impossible.communicate(timeout=TIMEOUT["configure"])
        except subprocess.TimeoutExpired:
            sys.exit(f"FAIL: the configure step with KORVALEN_TARGET_QEMU_CPUS took longer than "
                     f"{TIMEOUT['configure']} s")
    finally:
        stop(impossible)
    print(f"ctest in the build ended with status {tested.returncode}:\n{tested.stdout}{tested.stderr}")

    failures = []
    if REASON not in configured.stdout:
        failures.append(f"the configure step does not say that the tests are skipped ({REASON!r}):\n"
                        f"{configured.stdout}")
    for name in ("korvalen", "tests/unit_tests"):
        path = build / name
        found = machine(path) if path.is_file() else "nothing"
        if found != (2, 1, EM_AARCH64):
            failures.append(f"{name} is not a 64-bit little-endian AArch64 ELF executable: {found}")
    if tested.returncode != 0:
        failures.append(f"ctest ended with status {tested.returncode}")
    try:
        cases = xml.etree.ElementTree.parse(junit).getroot().findall("testcase")
    except (OSError, xml.etree.ElementTree.ParseError) as error:
        failures.append(f"ctest's report of its tests cannot be read: {error}")
        cases = []
    skipped = []
    for case in cases:
        name, status = case.get("name"), case.get("status")
        output = case.findtext("system-out") or ""
        skip = case.find("skipped")
        if status == "run" and case.find("failure") is None:
            if name == "unit.suite" or name.startswith("e2e."):
                failures.append(f"{name} passed, though it runs what was built for aarch64")
        elif status == "notrun" and skip is not None and skip.get("message") == "SKIP_RETURN_CODE=77":
            if f"{name} {REASON}" not in output:
                failures.append(f"{name} is skipped without saying why ({REASON!r}): {output!r}")
            skipped.append(name)
        else:
            failures.append(f"{name} neither passed nor was skipped: {status}\n{output}")
    if "unit.suite" not in skipped or not any(name.startswith("e2e.") for name in skipped):
        failures.append(f"unit.suite and the e2e. tests are not all among the skipped tests: {skipped}")

    if impossible.returncode == 0:
        failures.append("KORVALEN_TARGET_QEMU_CPUS without an emulator configures, though nothing can run the"
                        " tests on those CPUs")
    elif "KORVALEN_TARGET_QEMU_CPUS" not in refused or "set CMAKE_CROSSCOMPILING_EMULATOR" not in refused:
        failures.append(f"KORVALEN_TARGET_QEMU_CPUS without an emulator stops without naming what is missing:\n"
                        f"{refused}")
    return verdict(failures, work, f"built for aarch64 without an emulator; {len(skipped)} tests skipped with the"
                                   f" reason: {' '.join(skipped)}")


if __name__ == "__main__":
    sys.exit(main())
