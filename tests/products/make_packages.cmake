# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Makes the build's packages as its package step does, into the same folder, from nothing: the
# fixture of the tests that read them (cmake -P, with -DCPACK=cpack -DCONFIG=CPackConfig.cmake
# -DFOLDER=the packages' folder). Whatever an earlier run left there goes first, so that the tests
# see exactly what this one makes; the package step that follows the tests makes the same bytes.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${FOLDER}")
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -D "CPACK_KORVALEN_PUBLISH=${FOLDER}"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack could not make the packages (${status}):\n${output}")
endif()
message(STATUS "Packages made in ${FOLDER}")
