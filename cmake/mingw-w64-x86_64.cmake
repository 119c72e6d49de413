# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Cross-compiles for 64-bit Windows with mingw-w64 (the posix thread model) and runs what it builds
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# Named with their package when missing, before CMake tries them.
include(${CMAKE_CURRENT_LIST_DIR}/require.cmake)
foreach(compiler IN ITEMS gcc-posix g++-posix windres)
  korvalen_require_program(KORVALEN_MINGW_${compiler} x86_64-w64-mingw32-${compiler}
                           PACKAGE g++-mingw-w64-x86-64-posix)
endforeach()
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries and headers come from the cross compiler's own tree; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The 64-bit loader itself: the `wine` launcher in front of it would look for a 32-bit Wine too.
korvalen_require_program(KORVALEN_WINE wine64 PACKAGE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVALEN_WINE})
