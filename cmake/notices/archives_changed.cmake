# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Run before each link of korvalen (cmake -P, -DRECORD=the last link's record -DSTAMP=file): writes
# STAMP, which the link depends on, when it is missing or when an archive that the last link read
# is gone or has other bytes now, so that korvalen is linked again and its notices written again.
# The bytes decide, not the times: a package upgrade leaves an archive with the package's own,
# older time.
cmake_minimum_required(VERSION 3.25)

set(changed)
if(EXISTS "${RECORD}")
  file(STRINGS "${RECORD}" lines)
  foreach(line IN LISTS lines)
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 archive)
    list(GET fields 1 linked)
    set(now -)
    if(EXISTS "${archive}")
      file(SHA256 "${archive}" now)
    endif()
    if(NOT now STREQUAL linked)
      list(APPEND changed "${archive}")
    endif()
  endforeach()
endif()
if(changed OR NOT EXISTS "${STAMP}")
  list(JOIN changed "\n" changed)
  file(WRITE "${STAMP}" "${changed}\n")
endif()
