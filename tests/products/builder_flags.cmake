# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Configures the sources as builders do, with their own CXXFLAGS and LDFLAGS and the project's
# switches, one case after another, and fails unless the commands that would build korvalen hold
# the options each case wants and none of those it rules out: what the project adds never
# overrides what the builder chose (cmake -P, with -DSOURCE=folder -DWORK=folder -DNINJA=ninja).
# Every case is configured without its tests, as a builder who has neither Python nor GoogleTest
# does: the step must find neither of them (Python only the Debian build's, which packs the .deb
# with it), and record no package that only the tests need.
cmake_minimum_required(VERSION 3.25)

# name | CXXFLAGS | LDFLAGS | switches | options wanted | options ruled out. An option is checked
# in the compile command of src/main.cpp (compile:) or in the link command (link:); a folder ruled
# out of the executable (executable:sources, executable:build) has korvalen built, and no string in
# it may name that folder.
set(cases
  "a plain build: none of the release's options, no hardening, no prefix maps|||\
|\
|compile:-flto link:-flto compile:-Werror compile:-Wa,--fatal-warnings link:-Wl,--fatal-warnings link:-static\
 compile:-D_FORTIFY_SOURCE compile:-fstack-protector compile:-ffile-prefix-map= link:-ffile-prefix-map="
  "the release's switches, and the prefix maps on the LTO link|||\
-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALEN_LTO=ON -DKORVALEN_STATIC=ON -DKORVALEN_WERROR=ON -DKORVALEN_PREFIX_MAPS=ON\
 -DKORVALEN_NOTICES=ON\
|compile:-flto=auto compile:-fno-fat-lto-objects compile:-Werror compile:-Wa,--fatal-warnings\
 link:-Wl,--fatal-warnings link:-static compile:-ffile-prefix-map= link:-ffile-prefix-map=\
|"
  "the builder's own prefix map and LTO, which the link step takes with the compile flags\
|-flto=auto -ffile-prefix-map=/build/korvalen=.||\
|compile:-flto=auto compile:-ffile-prefix-map=/build/korvalen=. link:-flto=auto link:-ffile-prefix-map=/build/korvalen=.\
|"
  "LTO asked for, fat objects chosen by the builder|-ffat-lto-objects||-DKORVALEN_LTO=ON\
|compile:-flto=auto compile:-ffat-lto-objects\
|compile:-fno-fat-lto-objects link:-fno-fat-lto-objects"
  "LTO asked for, refused by the builder|-fno-lto||-DKORVALEN_LTO=ON\
|compile:-fno-lto\
|compile:-flto link:-flto"
  "LTO asked for, refused by the build type's own flags|||-DKORVALEN_LTO=ON -DCMAKE_BUILD_TYPE=Release\
 \"-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -fno-lto\"\
|compile:-fno-lto\
|compile:-flto link:-flto"
  "the builder's own LTO, with debugging information, on the release's switches and prefix maps\
|-g -O2 -flto=auto -ffat-lto-objects|-flto=auto\
|-DCMAKE_BUILD_TYPE=Release -DKORVALEN_LTO=ON -DKORVALEN_STATIC=ON -DKORVALEN_WERROR=ON -DKORVALEN_PREFIX_MAPS=ON\
|compile:-flto=auto link:-flto=auto link:-ffile-prefix-map=\
|compile:-fno-fat-lto-objects executable:sources executable:build"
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
# The packages that only the tests need, none of which a build without them may name.
set(test_packages libgtest-dev libgmock-dev googletest strace)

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
  set(absent -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
  set(absent_packages ${test_packages})
  if(NOT "-DKORVALEN_DEB=ON" IN_LIST switches)
    list(APPEND absent -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON -DPython3_EXECUTABLE=${WORK}/no-python3)
    list(APPEND absent_packages python3)
  endif()
  math(EXPR number "${number} + 1")
  set(tree "${WORK}/${number}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "CXXFLAGS=${cxxflags}" "LDFLAGS=${ldflags}"
                          ${CMAKE_COMMAND} -S "${SOURCE}" -B "${tree}" -G Ninja
                          -DCMAKE_MAKE_PROGRAM=${NINJA} -DBUILD_TESTING=OFF
                          ${absent} ${switches} --no-warn-unused-cli
                  OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring ${name} (without its tests, and ${absent}) failed (${status}):\n${errors}")
  endif()
  file(STRINGS "${tree}/required-packages.txt" requirements)
  foreach(requirement IN LISTS requirements)
    string(REGEX MATCH "^[^ ]+ ([^ ]+)" package "${requirement}")
    if(CMAKE_MATCH_1 IN_LIST absent_packages)
      list(APPEND failures "${name}: configured without its tests, the step still records '${requirement}'")
    endif()
  endforeach()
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
      if(option MATCHES "^executable:(sources|build)$")
        set(which "${CMAKE_MATCH_1}")
        if(NOT DEFINED strings)
          execute_process(COMMAND ${NINJA} -C "${tree}" korvalen OUTPUT_VARIABLE built ERROR_VARIABLE built
                          RESULT_VARIABLE status)
          if(NOT status EQUAL 0)
            message(FATAL_ERROR "building korvalen for ${name} failed (${status}):\n${built}")
          endif()
          file(STRINGS "${tree}/korvalen" strings)
        endif()
        if(which STREQUAL "sources")
          file(REAL_PATH "${SOURCE}" folder)
        else()
          file(REAL_PATH "${tree}" folder)
        endif()
        string(FIND "${strings}" "${folder}" at)
        if(NOT at EQUAL -1)
          string(REGEX MATCH "[^;]*${folder}[^;]*" held "${strings}")
          list(APPEND failures "${name}: the executable names the ${which} folder: ${held}")
        endif()
        continue()
      endif()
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
  # The launcher that fails a link that warns comes with KORVALEN_WERROR alone, in front of the
  # link and of the one that records it for the notices.
  string(FIND "${link}" "/cmake/link_warnings.sh " launcher)
  string(FIND "${link}" "/cmake/notices/record_link.sh " recorder)
  if(NOT recorder EQUAL -1 AND launcher GREATER recorder)
    set(launcher -1)
  endif()
  if("-DKORVALEN_WERROR=ON" IN_LIST switches AND launcher EQUAL -1)
    list(APPEND failures "${name}: the link command lacks cmake/link_warnings.sh in front: ${link}")
  elseif(NOT "-DKORVALEN_WERROR=ON" IN_LIST switches AND NOT launcher EQUAL -1)
    list(APPEND failures "${name}: the link command has cmake/link_warnings.sh: ${link}")
  endif()
  unset(strings)
  message(STATUS "${name}: checked")
endforeach()
if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE "${WORK}")
