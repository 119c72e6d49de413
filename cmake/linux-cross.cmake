# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Cross-compiles for another Linux architecture with Debian's cross compiler for it, its libraries
# and headers, and runs what it builds under qemu-user. The target is given by two cache variables
# (a preset's, or -D on the command line):
#   KORVALEN_TARGET_TRIPLE  its GNU triple, which names the compiler and its tree (arm-linux-gnueabihf)
#   KORVALEN_TARGET_QEMU    the name qemu-user gives it, which names the emulator (arm for qemu-arm)
# and, for a target whose oldest processors lack instructions that qemu-user's default CPU has:
#   KORVALEN_TARGET_QEMU_CPUS  qemu-user's names of those processors (-cpu arm926), under each of
#                              which the unit and end-to-end tests run again (tests/CMakeLists.txt),
#                              each with its line in tests/cpu/refuses_newer.cmake
# CMAKE_SYSTEM_PROCESSOR is the triple's processor (arm for arm-linux-gnueabihf).
include(${CMAKE_CURRENT_LIST_DIR}/require.cmake)
set(KORVALEN_TARGET_TRIPLE "" CACHE STRING "GNU triple of the Linux target (aarch64-linux-gnu...)")
set(KORVALEN_TARGET_QEMU "" CACHE STRING "qemu-user's name of the target (aarch64 for qemu-aarch64...)")
set(KORVALEN_TARGET_QEMU_CPUS "" CACHE STRING
    "Further CPUs of qemu-user (-cpu) that the unit and end-to-end tests also run on (arm926;arm1176...)")
foreach(variable IN ITEMS KORVALEN_TARGET_TRIPLE KORVALEN_TARGET_QEMU)
  if(NOT ${variable})
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE} needs -D${variable}: see its first lines")
  endif()
endforeach()
# What gives this file its target, for what reads it again: try_compile's test projects, and the
# builds that the product tests and the tarball's notice configure (CMake reads it more than once).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVALEN_TARGET_TRIPLE KORVALEN_TARGET_QEMU)
list(REMOVE_DUPLICATES CMAKE_TRY_COMPILE_PLATFORM_VARIABLES)
set(triple ${KORVALEN_TARGET_TRIPLE})

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${triple}")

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
korvalen_require_program(KORVALEN_QEMU qemu-${KORVALEN_TARGET_QEMU} PACKAGE qemu-user
                         PATHS /usr/bin NO_DEFAULT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVALEN_QEMU} -L /usr/${triple})
unset(triple)
