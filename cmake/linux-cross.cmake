# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# What a cross build for another Linux architecture needs, for the toolchain file of each one, which
# sets CMAKE_SYSTEM_PROCESSOR and includes this: Debian's cross compiler for it, its libraries and
# headers, and qemu-user to run what it builds.
include(${CMAKE_CURRENT_LIST_DIR}/require.cmake)
set(CMAKE_SYSTEM_NAME Linux)
set(triple ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)

# Named with their package when missing, before CMake tries them.
foreach(compiler IN ITEMS gcc g++)
  korvalen_require_program(KORVALEN_CROSS_${compiler} ${triple}-${compiler} PACKAGE g++-${triple})
endforeach()
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

# Libraries and headers come from the cross compiler's own tree; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator finds the target's dynamic loader and libraries (for the unit tests, which are not
# linked statically) in the cross compiler's tree.
korvalen_require_program(KORVALEN_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR} PACKAGE qemu-user
                         PATHS /usr/bin NO_DEFAULT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVALEN_QEMU} -L /usr/${triple})
unset(triple)
