# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""A clean copy of the sources, as a source archive of the working tree would hold them: the files
git tracks, with their local edits, when the sources are a checkout of their own; else every file
but .git/ and build/. Never a build folder, which a tool run on the tree itself would also read."""

import pathlib
import shutil
import subprocess

GIT_TIMEOUT = 30  # seconds


def source_files(sources: pathlib.Path):
    """The files of the copy, relative to sources, and how they were chosen."""
    git = shutil.which("git")
    # Only the sources' own repository: sources unpacked inside another one are no checkout.
    if (sources / ".git").exists() and git:
        listed = subprocess.run([git, "-C", str(sources), "ls-files", "-z"], check=True,
                                capture_output=True, timeout=GIT_TIMEOUT).stdout
        # A tracked file deleted in the working tree is not in an archive of it either.
        files = [name for name in listed.decode().split("\0") if name and (sources / name).is_file()]
        return files, "the tracked files (git ls-files)"
    files = [str(path.relative_to(sources)) for path in sources.rglob("*")
             if path.is_file() and path.relative_to(sources).parts[0] not in (".git", "build")]
    return files, "every file but .git/ and build/ (the sources are no git checkout)"


def copy_sources(sources: pathlib.Path, target: pathlib.Path) -> str:
    """Copies the sources into target; says what was copied."""
    files, chosen = source_files(sources)
    for name in files:
        (target / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(sources / name, target / name)
    return f"{len(files)} files, {chosen}"
