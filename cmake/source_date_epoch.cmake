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

# Seconds from 1970-01-01 to midnight UTC of a date YYYY-MM-DD (days from the civil date, with
# years that begin in March so that a leap day comes last).
function(korvalen_date_epoch variable date)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "the release date '${date}' is not YYYY-MM-DD")
  endif()
  set(year "${CMAKE_MATCH_1}")
  set(month "${CMAKE_MATCH_2}")
  set(day "${CMAKE_MATCH_3}")
  # With its leading zero, math() would read 08 as octal.
  string(REGEX REPLACE "^0" "" month "${month}")
  string(REGEX REPLACE "^0" "" day "${day}")
  if(month GREATER 2)
    math(EXPR march_month "${month} - 3")
  else()
    math(EXPR march_month "${month} + 9")
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400
                  + (153 * ${march_month} + 2) / 5 + ${day} - 1 - 719468")
  math(EXPR seconds "${days} * 86400")
  # The seconds read back as the same date, or the date was not one (2026-02-30).
  set(outer "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${seconds}")
  string(TIMESTAMP back "%Y-%m-%d" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${outer}")
  if(NOT back STREQUAL date OR days LESS 1)
    message(FATAL_ERROR "the release date '${date}' is not a real date after 1970-01-01")
  endif()
  set(${variable} "${seconds}" PARENT_SCOPE)
endfunction()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  korvalen_given_moment(KORVALEN_SOURCE_DATE_EPOCH SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  set(KORVALEN_MOMENT_SOURCE SOURCE_DATE_EPOCH)
else()
  korvalen_date_epoch(KORVALEN_SOURCE_DATE_EPOCH "${KORVALEN_RELEASE_DATE}")
  set(KORVALEN_MOMENT_SOURCE KORVALEN_RELEASE_DATE)
endif()
