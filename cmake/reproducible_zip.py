#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Packs a folder into a .zip that depends only on the files' names, modes and bytes.

Usage: reproducible_zip.py --folder FOLDER --top NAME --epoch SECONDS --output FILE.zip

Every file of FOLDER goes in under NAME/, in sorted order, compressed, with its Unix mode and with
the time SECONDS (UTC) as its only time stamp. Other zip writers also store each file's access and
change times, which differ on every build.
"""

import argparse
import pathlib
import time
import zipfile

# Zip's own time stamps begin in 1980.
EARLIEST = (1980, 1, 1, 0, 0, 0)


def pack(folder: pathlib.Path, top: str, epoch: int, output: pathlib.Path):
    moment = max(time.gmtime(epoch)[:6], EARLIEST)
    files = sorted(p for p in folder.rglob("*") if p.is_file())
    if not files:
        raise SystemExit(f"nothing to pack in {folder}")
    with zipfile.ZipFile(output, "w") as archive:
        for path in files:
            entry = zipfile.ZipInfo(f"{top}/{path.relative_to(folder).as_posix()}", moment)
            entry.create_system = 3  # Unix, so that the mode below is read
            entry.external_attr = (path.stat().st_mode & 0o177777) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, path.read_bytes(), compresslevel=9)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True, type=pathlib.Path)
    parser.add_argument("--top", required=True)
    parser.add_argument("--epoch", required=True, type=int)
    parser.add_argument("--output", required=True, type=pathlib.Path)
    options = parser.parse_args()
    pack(options.folder, options.top, options.epoch, options.output)


if __name__ == "__main__":
    main()
