#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Runs a link command and fails it when its output holds a warning: the builds that make warnings
# errors (KORVALEN_WERROR) put it in front of every link, as link_warnings.sh COMMAND... The flags
# leave some warnings alone: lto-wrapper's "using serial compilation of N LTRANS jobs" (no make on
# PATH) under -Werror, and ld's "-z X ignored" when the -z comes before --fatal-warnings.
# Everything a link prints comes from the build's tools, so any line with "warning: " counts. The
# output is printed through; a link that warns loses its output file, so that the next build links
# again.
output=$(mktemp) || exit
trap 'rm -f "$output"' EXIT
"$@" > "$output" 2>&1
status=$?
cat "$output"
[ "$status" -eq 0 ] || exit "$status"
warning=$(grep -i -m 1 'warning: ' "$output") || exit 0
made='' previous=''
for argument
do
  [ "$previous" = -o ] && made=$argument
  previous=$argument
done
[ -z "$made" ] || rm -f "$made"
echo "FAILED: the link of ${made:-$1} warns, and a warning fails the build: $warning" >&2
exit 1
