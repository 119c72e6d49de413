# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# GoogleTest and GoogleMock built from source for the target system, where no build of them for it
# is installed (a cross build, for another Linux architecture or for Windows): GTest::gmock_main as
# find_package would give it (their own build names it so).
set(KORVALEN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "The GoogleTest sources to build for the target system")
korvalen_require("${KORVALEN_GOOGLETEST_SOURCE}/CMakeLists.txt, of the GoogleTest sources," PACKAGE googletest
                 FOUND EXISTS "${KORVALEN_GOOGLETEST_SOURCE}/CMakeLists.txt")
# Part of the test build only: nothing of it is installed or packaged.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Built as its own project asks, without link-time optimisation, which its old policies would
# only ignore with a warning.
block()
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
  add_subdirectory(${KORVALEN_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)
endblock()
# g++ 12 sees an overlap that cannot happen in GoogleTest's own string code (gtest.cc, UrlEncode).
target_compile_options(gtest PRIVATE -Wno-restrict)
# Unoptimised, GoogleTest builds in half the time, and its one big source file is the longest step
# of the test build; the tests themselves keep the build's optimisation.
foreach(library IN ITEMS gtest gmock gmock_main)
  target_compile_options(${library} PRIVATE -O0)
endforeach()
