# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Paths as tests/run and tools/release show and remove them: one way for both."""

import os
import pathlib
import shutil


def shown(path):
    """A path as the caller can use it: relative to where they are, when it lies below."""
    relative = os.path.relpath(path)
    return str(path) if relative.startswith("..") else relative


def remove(path: pathlib.Path):
    """Removes a file, a link or a whole folder, if there is one."""
    if path.is_dir() and not path.is_symlink():
        shutil.rmtree(path)
    elif path.exists() or path.is_symlink():
        path.unlink()
