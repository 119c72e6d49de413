# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Configures the sources as builders do, with their own CXXFLAGS and LDFLAGS and the project's
# switches, one case after another, and fails unless the commands that would build korvalen hold
# the options each case wants and none of those it rules out: what the project adds never
# overrides what the builder chose (cmake -P, with -DSOURCE=folder -DWORK=folder -DNINJA=ninja).
cmake_minimum_required(VERSION 3.25)

# name | CXXFLAGS | LDFLAGS | switches | options wanted | options ruled out. An option is checked
# in the compile command of src/main.cpp (compile:) or in the link command (link:).
set(cases
  "a plain build: none of the release's options, no hardening|||\
|\
|compile:-flto link:-flto compile:-Werror link:-static compile:-D_FORTIFY_SOURCE compile:-fstack-protector"
  "the release's switches, and the prefix maps on the LTO link|||\
-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALEN_LTO=ON -DKORVALEN_STATIC=ON -DKORVALEN_WERROR=ON\
|compile:-flto=auto compile:-fno-fat-lto-objects compile:-Werror link:-static link:-ffile-prefix-map=\
|"
  "LTO asked for, fat objects chosen by the builder|-ffat-lto-objects||-DKORVALEN_LTO=ON\
|compile:-flto=auto compile:-ffat-lto-objects\
|compile:-fno-fat-lto-objects link:-fno-fat-lto-objects"
  "LTO asked for, refused by the builder|-fno-lto||-DKORVALEN_LTO=ON\
|compile:-fno-lto\
|compile:-flto link:-flto"
  "the Debian build's hardening|||-DKORVALEN_DEB=ON\
|compile:-D_FORTIFY_SOURCE=2 compile:-fstack-protector-strong compile:-fPIE link:-pie link:-Wl,-z,relro\
|"
  "the Debian build with the builder's own hardening and optimisation\
|-O1 -D_FORTIFY_SOURCE=3 -fstack-protector-all -fno-PIE|-no-pie|-DKORVALEN_DEB=ON\
|compile:-O1 compile:-D_FORTIFY_SOURCE=3 compile:-fstack-protector-all link:-Wl,-z,relro\
|compile:-O2 compile:-O3 compile:-g compile:-D_FORTIFY_SOURCE=2 compile:-fstack-protector-strong compile:-fPIE link:-pie")

if(NOT NINJA)
  message(FATAL_ERROR "ninja is missing ('${NINJA}'): it comes with Debian's package ninja-build")
endif()
file(REMOVE_RECURSE "${WORK}")
set(failures)
set(number 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 cxxflags)
  list(GET fields 2 ldflags)
  list(GET fields 3 switches)
  separate_arguments(switches UNIX_COMMAND "${switches}")
  math(EXPR number "${number} + 1")
  set(tree "${WORK}/${number}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "CXXFLAGS=${cxxflags}" "LDFLAGS=${ldflags}"
                          ${CMAKE_COMMAND} -S "${SOURCE}" -B "${tree}" -G Ninja
                          -DCMAKE_MAKE_PROGRAM=${NINJA} -DBUILD_TESTING=OFF ${switches}
                  OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring ${name} failed (${status}):\n${errors}")
  endif()
  execute_process(COMMAND ${NINJA} -C "${tree}" -t commands korvalen
                  OUTPUT_VARIABLE commands COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "[^\n]* -c [^\n]*src/main\\.cpp" compile "${commands}")
  string(REGEX REPLACE "\n$" "" commands "${commands}")
  string(REGEX REPLACE "^.*\n" "" link "${commands}")
  foreach(kind IN ITEMS wanted ruled_out)
    if(kind STREQUAL "wanted")
      list(GET fields 4 options)
    else()
      list(GET fields 5 options)
    endif()
    separate_arguments(options UNIX_COMMAND "${options}")
    foreach(option IN LISTS options)
      string(REGEX MATCH "^(compile|link):(.*)$" option "${option}")
      set(step "${CMAKE_MATCH_1}")
      string(FIND " ${${step}} " " ${CMAKE_MATCH_2}" at)
      if(kind STREQUAL "wanted" AND at EQUAL -1)
        list(APPEND failures "${name}: the ${step} command lacks ${CMAKE_MATCH_2}: ${${step}}")
      elseif(kind STREQUAL "ruled_out" AND NOT at EQUAL -1)
        list(APPEND failures "${name}: the ${step} command has ${CMAKE_MATCH_2}: ${${step}}")
      endif()
    endforeach()
  endforeach()
  message(STATUS "${name}: checked")
endforeach()
if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE "${WORK}")
