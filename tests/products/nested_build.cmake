# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Included by the -P scripts that run builds of their own (relink.cmake, reproducible.cmake): such a
# build's warning lines fail the script, whatever flags the build had, as build_warnings.py (the one
# place that knows the build tools' warning lines) finds them. Their steps need no TIMEOUT of their
# own: past the test's limit ctest stops and kills the script and every process below it, whatever
# its process group or session (ninja, its jobs, the compilers).
include_guard(GLOBAL)

# Before any build, which the script would otherwise make for nothing.
if(NOT PYTHON)
  message(FATAL_ERROR "no Python given (-DPYTHON=python3) to look for the builds' warnings with")
endif()

# Fails, naming WHAT and each warning line, when the build output in the file FILE holds one.
function(korvalen_refuse_warnings what file)
  execute_process(COMMAND "${PYTHON}" ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/build_warnings.py "${what}" "${file}"
                  OUTPUT_VARIABLE warned ERROR_VARIABLE warned RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${warned}")
  endif()
endfunction()
