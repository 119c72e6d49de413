# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# The one moment that every time stamp the build delivers carries (packages, the manual page's
# date), so that two builds of one commit give the same bytes, from a clone or from a copy of the
# sources alike. In this order:
#   1. -DKORVALEN_SOURCE_DATE_EPOCH=seconds, given outright;
#   2. SOURCE_DATE_EPOCH from the environment, as reproducible-build tools expect;
#   3. the release date beside the version (KORVALEN_RELEASE_DATE, YYYY-MM-DD), at midnight UTC.
# Nothing else: no history, no clock. Worked out at every configure, so that a build folder follows
# the sources checked out in it. A given moment that is empty, not a whole number of seconds, or
# later than 9999-12-31 23:59:59 UTC (the last that a four-digit year can date) stops the step.
# KORVALEN_MOMENT_SOURCE says which of the three gave it.
include(${CMAKE_CURRENT_LIST_DIR}/dates.cmake)

# Checks a moment given in NAME: VALUE, in seconds. With leading zeros dropped, in VARIABLE.
function(korvalen_given_moment variable name value)
  if(NOT value MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${name} is '${value}', not a number of seconds")
  endif()
  string(REGEX REPLACE "^0+([0-9])" "\\1" value "${value}")
  string(LENGTH "${value}" digits)
  if(digits GREATER 12 OR value GREATER 253402300799)
    message(FATAL_ERROR "${name} is '${value}', later than 253402300799 (9999-12-31 23:59:59 UTC): "
                        "no date can say it")
  endif()
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

if(DEFINED KORVALEN_SOURCE_DATE_EPOCH)
  korvalen_given_moment(KORVALEN_SOURCE_DATE_EPOCH KORVALEN_SOURCE_DATE_EPOCH "${KORVALEN_SOURCE_DATE_EPOCH}")
  set(KORVALEN_MOMENT_SOURCE KORVALEN_SOURCE_DATE_EPOCH)
  return()
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  korvalen_given_moment(KORVALEN_SOURCE_DATE_EPOCH SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  set(KORVALEN_MOMENT_SOURCE SOURCE_DATE_EPOCH)
else()
  korvalen_date_epoch(KORVALEN_SOURCE_DATE_EPOCH "${KORVALEN_RELEASE_DATE}")
  set(KORVALEN_MOMENT_SOURCE KORVALEN_RELEASE_DATE)
endif()
