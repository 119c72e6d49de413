# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Builds the executable and the packages twice from copies of the same sources, each copy and its
# build folder under a different path, the second with another umask and time zone, and fails
# unless both executables and every package of the same name are byte for byte the same (cmake -P,
# with -DSOURCE=folder -DWORK=folder -DPROGRAM=file name -DEPOCH=seconds -DARGUMENTS=the configure
# step's arguments). A CMake warning in either configure fails it too.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
find_program(shell sh REQUIRED)
set(trees)
foreach(folder IN ITEMS one another-and-longer-folder)
  set(sources "${WORK}/${folder}/sources")
  set(tree "${WORK}/${folder}/build")
  file(COPY "${SOURCE}/" DESTINATION "${sources}" PATTERN .git EXCLUDE PATTERN build EXCLUDE)
  # The second build runs as another user's shell might: files made with another umask (a user
  # with a group of their own has 002, root 022), and another time zone. The two zones lie on both
  # sides of UTC, so that a date of the moment taken in local time differs between them.
  set(as_another ${CMAKE_COMMAND} -E env TZ=America/New_York)
  if(folder STREQUAL "another-and-longer-folder")
    set(as_another ${shell} -c "umask 002 && exec \"$@\"" sh ${CMAKE_COMMAND} -E env TZ=Asia/Tokyo)
  endif()
  # The copies take the moment of the build that runs the test, wherever that came from (the
  # release date, or SOURCE_DATE_EPOCH when it was set).
  # The tests' own options come along with the rest, and a build without tests does not read them.
  execute_process(COMMAND ${as_another} ${CMAKE_COMMAND} -S "${sources}" -B "${tree}" ${ARGUMENTS}
                          -DKORVALEN_SOURCE_DATE_EPOCH=${EPOCH} --no-warn-unused-cli
                  OUTPUT_QUIET ERROR_VARIABLE configure_errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring ${tree} failed (${status}):\n${configure_errors}")
  elseif(configure_errors MATCHES "CMake [A-Za-z ]*Warning")
    message(FATAL_ERROR "configuring ${tree} warns:\n${configure_errors}")
  endif()
  execute_process(COMMAND ${as_another} ${CMAKE_COMMAND} --build "${tree}" --target package
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(SHA256 "${tree}/${PROGRAM}" hash)
  message(STATUS "${tree}/${PROGRAM}: ${hash}")
  list(APPEND trees "${tree}")
endforeach()

# The packages of each tree, by name: the files that the package target left in packages/.
function(packages_of tree variable)
  file(GLOB found LIST_DIRECTORIES false RELATIVE "${tree}/packages" "${tree}/packages/*")
  list(SORT found)
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()
list(GET trees 0 one)
list(GET trees 1 another)
packages_of("${one}" names)
packages_of("${another}" other_names)
if(NOT names)
  message(FATAL_ERROR "the package target left nothing in ${one}/packages")
endif()
if(NOT names STREQUAL other_names)
  message(FATAL_ERROR "two builds of the same sources make different packages: ${names} and ${other_names}")
endif()

set(different)
foreach(file IN ITEMS "${PROGRAM}" LISTS names)
  set(path "${file}")
  if(NOT file STREQUAL PROGRAM)
    set(path "packages/${file}")
  endif()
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
