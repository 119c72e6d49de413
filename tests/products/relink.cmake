# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Follows the tarball's THIRD-PARTY notice to link korvalen with a modified GNU C Library, as the
# LGPL lets a user do, and fails unless the executable that its two commands build is linked with
# the libc.a of the folder given to them (cmake -P, with -DSOURCE=folder -DWORK=folder
# -DNOTICE=THIRD-PARTY -DCXX=compiler -DNINJA=ninja -DPYTHON=python3, which fails a warning line of
# its builds' tools: build_warnings.py). The "modified" glibc is a copy of the
# static libraries and start files that the compiler links by default, in a folder of its own.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/source_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/nested_build.cmake)

if(NOT NINJA)
  message(FATAL_ERROR "ninja is missing ('${NINJA}'): the notice's commands build with Ninja, which "
                      "comes with Debian's package ninja-build")
endif()
file(REMOVE_RECURSE "${WORK}")
set(sources "${WORK}/sources")
set(glibc "${WORK}/glibc")
korvalen_copy_sources("${SOURCE}" "${sources}" copied)
message(STATUS "${sources}: ${copied}")
file(MAKE_DIRECTORY "${glibc}")
foreach(name IN ITEMS libc.a libm.a crt1.o crti.o crtn.o)
  execute_process(COMMAND "${CXX}" -print-file-name=${name} OUTPUT_VARIABLE file
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT IS_ABSOLUTE "${file}")
    message(FATAL_ERROR "${CXX} finds no ${name}")
  endif()
  file(COPY_FILE "${file}" "${glibc}/${name}")
endforeach()

# The notice's commands, as a user would type them in the source folder, with DIR the folder.
file(STRINGS "${NOTICE}" commands REGEX "^ +cmake ")
list(LENGTH commands count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "${NOTICE} gives ${count} cmake commands to relink, not two: ${commands}")
endif()
foreach(command IN LISTS commands)
  string(STRIP "${command}" command)
  string(REPLACE " DIR" " ${glibc}" command "${command}")
  execute_process(COMMAND sh -c "${command}" WORKING_DIRECTORY "${sources}"
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the notice's command failed (${status}): ${command}\n${output}")
  endif()
  # A warning line of its tools fails it, whatever its flags.
  file(WRITE "${WORK}/output.txt" "${output}")
  korvalen_refuse_warnings("the notice's command ${command}" "${WORK}/output.txt")
endforeach()

# Which libc.a the link of that build reads: its link command again, with the linker's trace.
set(tree "${sources}/build/relink")
if(NOT EXISTS "${tree}/korvalen")
  message(FATAL_ERROR "the notice's commands built no ${tree}/korvalen")
endif()
execute_process(COMMAND "${NINJA}" -C "${tree}" -t commands korvalen OUTPUT_VARIABLE link
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" link "${link}")
string(REGEX REPLACE "^.*\n" "" link "${link}")
string(REPLACE " -o korvalen " " -Wl,--trace -o korvalen " link "${link}")
execute_process(COMMAND sh -c "${link}" WORKING_DIRECTORY "${tree}"
                OUTPUT_VARIABLE trace ERROR_VARIABLE trace COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^ \n()]*libc\\.a" read "${trace}")
list(REMOVE_DUPLICATES read)
if(NOT read STREQUAL "${glibc}/libc.a")
  message(FATAL_ERROR "the notice's commands link korvalen with '${read}', not with ${glibc}/libc.a")
endif()
message(STATUS "linked with ${read}")
file(REMOVE_RECURSE "${WORK}")
