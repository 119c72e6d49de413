# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Included by the -P scripts that run builds of their own (relink.cmake, reproducible.cmake): the
# warning lines of such a build, whose output the script keeps to itself, printed into the test's
# own output, which ctest keeps whether the test passes or not and tests/run reads for the
# compilers' and linkers' warnings (the scripts' counterpart of build_warnings.py).
include_guard(GLOBAL)

# Prints HEADING and the lines of TEXT that hold a warning, as its tools printed them, when there
# are any.
function(korvalen_show_warnings heading text)
  string(REGEX MATCHALL "[^\n]*[Ww]arning: [^\n]*" warned "${text}")
  if(warned)
    list(JOIN warned "\n" warned)
    message(NOTICE "${heading}\n${warned}")
  endif()
endfunction()
