# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Builds the executable and the packages twice from copies of the same sources (what a source
# release holds: source_files.cmake), each copy and its build folder under a different path, the
# second with another umask and time zone, and fails unless both executables and every package of
# the same name are byte for byte the same (cmake -P,
# with -DSOURCE=folder -DWORK=folder -DPROGRAM=file name -DEPOCH=seconds -DARGUMENTS=the configure
# step's arguments). With -DVARIANTS=TYPE:LTO;... it also builds the executable alone, unstripped,
# in each copy for each build type TYPE, with link-time optimisation ON or OFF, and compares those
# too. With -DPLAIN=the configure step's arguments it also builds the executable as a distribution
# does, with none of the project's switches, in a folder inside each copy: its CXXFLAGS are
# -DFLAGS=flags and the map of that copy's own folder, -ffile-prefix-map=COPY=. (as Debian's
# dpkg-buildflags gives it; nothing else is mapped), and the unstripped executables are compared
# too. A CMake warning in any configure step fails it too, and a warning line of the build's tools in
# any build (-DPYTHON=python3, which runs build_warnings.py).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/source_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/nested_build.cmake)

file(REMOVE_RECURSE "${WORK}")
find_program(shell sh REQUIRED)

# The builds made in each copy: a build folder, relative to the copy, the configure step's
# arguments, the builder's CXXFLAGS (- for none of the test's own) and the target it builds.
set(folders build)
set(arguments_of_build ${ARGUMENTS})
set(flags_of_build -)
set(target_of_build package)
foreach(variant IN LISTS VARIANTS)
  if(NOT variant MATCHES "^([A-Za-z]+):(ON|OFF)$")
    message(FATAL_ERROR "not a build type and ON or OFF: '${variant}'")
  endif()
  set(folder "build-${CMAKE_MATCH_1}-lto-${CMAKE_MATCH_2}")
  list(APPEND folders "${folder}")
  set(arguments_of_${folder} ${ARGUMENTS} -DCMAKE_BUILD_TYPE=${CMAKE_MATCH_1} -DKORVALEN_LTO=${CMAKE_MATCH_2})
  set(flags_of_${folder} -)
  set(target_of_${folder} korvalen)
endforeach()
if(PLAIN)
  # Inside the sources, as Debian's dh builds (obj-TRIPLE/), so that the one map covers the folder
  # the compiler runs in too.
  set(folder sources/plain-build)
  list(APPEND folders ${folder})
  set(arguments_of_${folder} ${PLAIN})
  set(flags_of_${folder} "${FLAGS} -ffile-prefix-map=@sources@=.")
  set(target_of_${folder} korvalen)
endif()

# One build, run by sh: the configure step (its errors in TREE.configure), then the target (its
# output in TREE.build). Arguments: cmake, the tree, the target, CXXFLAGS to export (- for none),
# yes to build as another user's shell might (files made with another umask: a user with a group
# of their own has 002, root 022; and another time zone: the two lie on both sides of UTC, so that
# a date of the moment taken in local time differs between them), then the configure step's
# arguments. (No semicolon in it: CMake would split it there.)
set(build_one [=[
cmake=$1 tree=$2 target=$3 flags=$4 another=$5
shift 5
[ "$flags" = - ] || export CXXFLAGS="$flags"
if [ "$another" = yes ]
then umask 002 && export TZ=Asia/Tokyo || exit
else export TZ=America/New_York
fi
"$cmake" -B "$tree" "$@" > /dev/null 2> "$tree.configure" &&
  "$cmake" --build "$tree" --target "$target" > "$tree.build" 2>&1
]=])

# The builds run side by side, as many at once as half the processors this test may use, rounded
# up (each build compiles in parallel itself): execute_process starts all its commands together (as
# a pipeline, though none of them writes to its standard output) and gives each one's status.
execute_process(COMMAND nproc OUTPUT_VARIABLE processors OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT processors MATCHES "^[0-9]+$")
  cmake_host_system_information(RESULT processors QUERY NUMBER_OF_LOGICAL_CORES)
endif()
math(EXPR at_once "(${processors} + 1) / 2")
if(at_once LESS 1)
  set(at_once 1)
endif()
set(batches 0)
set(trees)
foreach(copy IN ITEMS one another-and-longer-folder)
  set(sources "${WORK}/${copy}/sources")
  korvalen_copy_sources("${SOURCE}" "${sources}" copied)
  message(STATUS "${sources}: ${copied}")
  set(another no)
  if(copy STREQUAL "another-and-longer-folder")
    set(another yes)
  endif()
  foreach(folder IN LISTS folders)
    set(tree "${WORK}/${copy}/${folder}")
    # The copies take the moment of the build that runs the test, wherever that came from (the
    # release date, or SOURCE_DATE_EPOCH when it was set). The tests' own options come along with
    # the rest, and a build without tests does not read them.
    list(LENGTH trees built)
    math(EXPR batch "${built} / ${at_once}")
    if(batch EQUAL batches)
      set(commands_${batch})
      math(EXPR batches "${batches} + 1")
    endif()
    string(REPLACE "@sources@" "${sources}" flags "${flags_of_${folder}}")
    list(APPEND commands_${batch} COMMAND ${shell} -c "${build_one}" sh ${CMAKE_COMMAND} "${tree}"
                ${target_of_${folder}} "${flags}" ${another} -S "${sources}" ${arguments_of_${folder}}
                -DKORVALEN_SOURCE_DATE_EPOCH=${EPOCH} --no-warn-unused-cli)
    list(APPEND trees "${tree}")
  endforeach()
endforeach()
set(statuses)
math(EXPR last "${batches} - 1")
foreach(batch RANGE ${last})
  execute_process(${commands_${batch}} RESULTS_VARIABLE batch_statuses)
  list(APPEND statuses ${batch_statuses})
endforeach()

foreach(tree status IN ZIP_LISTS trees statuses)
  foreach(log IN ITEMS configure build)
    set(${log}_errors)
    if(EXISTS "${tree}.${log}")
      file(READ "${tree}.${log}" ${log}_errors)
    endif()
  endforeach()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "building ${tree} failed (${status}):\n${configure_errors}${build_errors}")
  elseif(configure_errors MATCHES "CMake [A-Za-z ]*Warning")
    message(FATAL_ERROR "configuring ${tree} warns:\n${configure_errors}")
  endif()
  # A warning line of the build's tools fails it, whatever its flags.
  korvalen_refuse_warnings("the build in ${tree}" "${tree}.build")
endforeach()

# The packages of each tree, by name: the files that the package target left in packages/.
function(packages_of tree variable)
  file(GLOB found LIST_DIRECTORIES false RELATIVE "${tree}/packages" "${tree}/packages/*")
  list(SORT found)
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()
set(one "${WORK}/one")
set(another "${WORK}/another-and-longer-folder")
# The only source package is the release made with the others: no stock target packs the folder.
execute_process(COMMAND ${CMAKE_COMMAND} --build "${one}/build" --target package_source
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(status EQUAL 0)
  message(FATAL_ERROR "${one}/build has a package_source target")
endif()
packages_of("${one}/build" names)
packages_of("${another}/build" other_names)
if(NOT names)
  message(FATAL_ERROR "the package target left nothing in ${one}/build/packages")
endif()
if(NOT names STREQUAL other_names)
  message(FATAL_ERROR "two builds of the same sources make different packages: ${names} and ${other_names}")
endif()

set(compared)
foreach(folder IN LISTS folders)
  list(APPEND compared "${folder}/${PROGRAM}")
endforeach()
list(TRANSFORM names PREPEND "build/packages/")
set(different)
foreach(path IN LISTS compared names)
  file(SHA256 "${one}/${path}" hash)
  message(STATUS "${path}: ${hash}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${one}/${path}" "${another}/${path}"
                  RESULT_VARIABLE differs)
  if(differs)
    list(APPEND different "${path}")
  endif()
endforeach()
if(different)
  message(FATAL_ERROR "two builds of the same sources differ in: ${different} (both trees are left in ${WORK})")
endif()
file(REMOVE_RECURSE "${WORK}")
