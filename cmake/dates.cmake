# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Dates and the seconds since 1970-01-01 UTC, both ways, with no clock: for the build's moment
# (source_date_epoch.cmake) and for the dates that the documents give (the Debian changelog's, from
# NEWS). Included by the configure step and by scripts alike.
include_guard(GLOBAL)

# SECONDS since 1970-01-01 UTC as a date in FORMAT (string(TIMESTAMP)'s), in UTC: string(TIMESTAMP)
# tells the time that SOURCE_DATE_EPOCH gives, which is set for it alone.
function(korvalen_seconds_date variable seconds format)
  set(outer "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${seconds}")
  string(TIMESTAMP date "${format}" UTC)
  if(outer STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  else()
    set(ENV{SOURCE_DATE_EPOCH} "${outer}")
  endif()
  set(${variable} "${date}" PARENT_SCOPE)
endfunction()

# Seconds from 1970-01-01 to midnight UTC of a date YYYY-MM-DD (days from the civil date, with
# years that begin in March so that a leap day comes last). A date that is none stops the step,
# saying WHAT it is (by default "the release date").
function(korvalen_date_epoch variable date)
  set(what "the release date")
  if(ARGC GREATER 2)
    set(what "${ARGV2}")
  endif()
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "${what} '${date}' is not YYYY-MM-DD")
  endif()
  set(year "${CMAKE_MATCH_1}")
  set(month "${CMAKE_MATCH_2}")
  set(day "${CMAKE_MATCH_3}")
  # math() reads a leading zero as decimal (08 + 1 is 9, 010 + 1 is 11); the zero is dropped all
  # the same, so that the expressions below hold plain numbers, which no reader takes for octal.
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
  korvalen_seconds_date(back "${seconds}" "%Y-%m-%d")
  if(NOT back STREQUAL date OR days LESS 1)
    message(FATAL_ERROR "${what} '${date}' is not a real date after 1970-01-01")
  endif()
  set(${variable} "${seconds}" PARENT_SCOPE)
endfunction()
