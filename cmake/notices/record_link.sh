#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Links korvalen and records what the link read, for its notices: run by the build in front of the
# link command, as record_link.sh CMAKE RECORD BUILD COMMAND...
# The linker's trace (a line per file it reads, and per member it takes from an archive) goes to
# RECORD.trace instead of the build's output; link_record.cmake then writes RECORD from it, and
# linked-files.txt beside it.
cmake=$1 record=$2 build=$3
shift 3
"$@" -Wl,--trace,--trace > "$record.trace" || exit
exec "$cmake" -DTRACE="$record.trace" -DRECORD="$record" -DFILES="$(dirname "$record")/linked-files.txt" \
  -DBUILD="$build" -DWORKING="$PWD" \
  -P "$(dirname "$0")/link_record.cmake"
