# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Prints the moment that cmake/source_date_epoch.cmake works out for each release date of DATES,
# as lines "-- date DATE SECONDS" (cmake -P, with -DSOURCE=the sources -DDATES=YYYY-MM-DD;...). A
# date that it refuses stops the script with its message, the dates before it printed.
cmake_minimum_required(VERSION 3.25)
unset(ENV{SOURCE_DATE_EPOCH})
unset(KORVALEN_SOURCE_DATE_EPOCH)
# Included as the configure step includes it, with the first date as the release date.
list(GET DATES 0 KORVALEN_RELEASE_DATE)
include(${SOURCE}/cmake/source_date_epoch.cmake)
foreach(date IN LISTS DATES)
  korvalen_date_epoch(seconds "${date}")
  message(STATUS "date ${date} ${seconds}")
endforeach()
