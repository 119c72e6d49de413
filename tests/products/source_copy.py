# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""A clean copy of the sources, as a source release holds them: the files git tracks, with their
local edits, in a checkout; in a source release, the files its list names; and that list. Never a
build folder, which a tool run on the tree itself would also read. The copying is the build's own
(cmake/source_files.cmake), so that the tests copy exactly what a release holds."""

import pathlib
import subprocess

TIMEOUT = 120  # seconds for the copy


def copy_sources(cmake: str, sources: pathlib.Path, target: pathlib.Path) -> str:
    """Copies the sources into target, which must not exist yet; says what was copied."""
    script = pathlib.Path(__file__).resolve().parents[2] / "cmake" / "source_files.cmake"
    copied = subprocess.run([cmake, f"-DSOURCES={sources}", f"-DCOPY={target}", "-P", str(script)],
                            check=True, capture_output=True, text=True, timeout=TIMEOUT)
    return copied.stdout.strip().removeprefix("-- ")
