# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
#
# What the configure step needs from the machine, found; and when something is missing, the step
# stops saying which Debian package brings it and which set-up command installs that package,
# as tools/packages.txt (the one list of them) has it. Included by the toolchain files too.
# Every package that a step names, found or not, is recorded (korvalen_record_requirements), so
# that a test can check each preset's needs against the sets of the list on any machine.
include_guard(GLOBAL)
cmake_path(SET KORVALEN_PACKAGE_LIST NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../tools/packages.txt")

# The line of tools/packages.txt whose FIELD (1 the package, 2 its command) is VALUE: its set
# and package in SET and PACKAGE, both empty when there is none.
function(korvalen_listed field value set package)
  set(${set} "" PARENT_SCOPE)
  set(${package} "" PARENT_SCOPE)
  file(STRINGS "${KORVALEN_PACKAGE_LIST}" lines)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    separate_arguments(fields UNIX_COMMAND "${line}")
    list(LENGTH fields count)
    if(count GREATER field)
      list(GET fields ${field} found)
      if(found STREQUAL value)
        list(GET fields 0 found_set)
        list(GET fields 1 found_package)
        set(${set} "${found_set}" PARENT_SCOPE)
        set(${package} "${found_package}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

# Records from here on, in FILE (written anew), each package that the configure step names, found
# or not: one line "KIND PACKAGE WHAT" a requirement, KIND "configure" when the step stops without
# it and "optional" when it goes on (a test or a later step needs it). The top CMakeLists.txt
# starts it, so that neither a try_compile nor a cpack script records anything.
function(korvalen_record_requirements file)
  file(WRITE "${file}" "")
  set(KORVALEN_REQUIREMENTS "${file}" PARENT_SCOPE)
endfunction()

# Records that the step names PACKAGE for WHAT; a package that the list lacks stops it on any
# machine, whatever is installed. PACKAGE "-": no package of the list gives WHAT.
function(korvalen_record kind package what)
  korvalen_listed(1 "${package}" set listed)
  if(NOT set AND NOT package STREQUAL "-")
    message(FATAL_ERROR "the package ${package} that brings ${what} is not in ${KORVALEN_PACKAGE_LIST}")
  endif()
  if(KORVALEN_REQUIREMENTS)
    file(APPEND "${KORVALEN_REQUIREMENTS}" "${kind} ${package} ${what}\n")
  endif()
endfunction()

# Says in VARIABLE that WHAT is missing and how to get it: Debian's PACKAGE, from its set's
# `tools/setup` command. A package that is not in the list is a fault of the build itself.
function(korvalen_missing_text variable what package)
  korvalen_listed(1 "${package}" set listed)
  if(NOT set)
    message(FATAL_ERROR "the package ${package} that brings ${what} is not in ${KORVALEN_PACKAGE_LIST}")
  endif()
  set(${variable} "${what} is missing: it comes with Debian's package ${package}, which `tools/setup ${set}` installs (with the rest of the ${set} set in tools/packages.txt)" PARENT_SCOPE)
endfunction()

# Stops the configure step: WHAT is missing, and it comes with Debian's PACKAGE. A check of its own
# uses korvalen_require instead, which records the package whether it is found or not.
function(korvalen_missing what package)
  korvalen_record(configure "${package}" "${what}")
  korvalen_missing_text(text "${what}" "${package}")
  message(FATAL_ERROR "${text}")
endfunction()

# korvalen_require_program(VARIABLE NAME PACKAGE package [OPTIONAL] [find_program's options...])
# find_program(VARIABLE NAME ...), stopping when it finds nothing. With OPTIONAL the step goes on
# and says so; VARIABLE is then VARIABLE-NOTFOUND, and whatever needs it must do without.
function(korvalen_require_program variable name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "OPTIONAL" "PACKAGE" "")
  if(NOT arg_PACKAGE)
    message(FATAL_ERROR "korvalen_require_program(${variable} ${name}) names no PACKAGE")
  endif()
  set(kind configure)
  if(arg_OPTIONAL)
    set(kind optional)
  endif()
  korvalen_record(${kind} "${arg_PACKAGE}" "${name}")
  find_program(${variable} ${name} ${arg_UNPARSED_ARGUMENTS})
  if(NOT ${variable})
    korvalen_missing_text(text "${name}" "${arg_PACKAGE}")
    if(arg_OPTIONAL)
      message(STATUS "${text}")
    else()
      message(FATAL_ERROR "${text}")
    endif()
  endif()
endfunction()

# korvalen_require_package(NAME PACKAGE package [find_package's options...])
# find_package(NAME ... QUIET), stopping when it finds nothing. A macro, so that what the package
# defines stays in the caller's scope.
macro(korvalen_require_package korvalen_name)
  cmake_parse_arguments(korvalen_package "" "PACKAGE" "" ${ARGN})
  if(NOT korvalen_package_PACKAGE)
    message(FATAL_ERROR "korvalen_require_package(${korvalen_name}) names no PACKAGE")
  endif()
  korvalen_record(configure "${korvalen_package_PACKAGE}" "${korvalen_name}")
  find_package(${korvalen_name} ${korvalen_package_UNPARSED_ARGUMENTS} QUIET)
  if(NOT ${korvalen_name}_FOUND)
    # Python3 COMPONENTS Interpreter is said as "Python3 Interpreter".
    set(korvalen_package_what ${korvalen_name} ${korvalen_package_UNPARSED_ARGUMENTS})
    list(REMOVE_ITEM korvalen_package_what COMPONENTS)
    list(JOIN korvalen_package_what " " korvalen_package_what)
    korvalen_missing("${korvalen_package_what}" "${korvalen_package_PACKAGE}")
  endif()
endmacro()

# korvalen_require(WHAT PACKAGE package FOUND condition...)
# WHAT, which Debian's PACKAGE brings, is there when the condition (as if() reads it) holds; else
# the configure step stops, naming the package. For what neither find_program nor find_package finds.
function(korvalen_require what)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PACKAGE" "FOUND")
  if(NOT arg_PACKAGE OR NOT arg_FOUND)
    message(FATAL_ERROR "korvalen_require(${what}) names no PACKAGE or no FOUND condition")
  endif()
  korvalen_record(configure "${arg_PACKAGE}" "${what}")
  if(NOT (${arg_FOUND}))
    korvalen_missing_text(text "${what}" "${arg_PACKAGE}")
    message(FATAL_ERROR "${text}")
  endif()
endfunction()
