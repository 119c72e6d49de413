# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Run by cpack after it makes a .tar.gz: makes the archive again from the same files, in name order,
# owned by root, with modes that do not depend on the umask and the build's one moment as every
# time, so that its bytes do not depend on the file system or the shell that the build ran on
# (cpack itself lists a folder in the file system's own order).
include(${CMAKE_CURRENT_LIST_DIR}/require.cmake)
korvalen_require_program(KORVALEN_TAR tar PACKAGE tar)
korvalen_require_program(KORVALEN_GZIP gzip PACKAGE gzip)
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set: the time stamps in the archive have no moment")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.tar\\.gz$")
    continue()
  endif()
  get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
  get_filename_component(parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
  execute_process(
    COMMAND ${KORVALEN_TAR} --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
            --mode=u+rw,go=rX,a-s --mtime=@$ENV{SOURCE_DATE_EPOCH} --directory=${parent} ${top}
    COMMAND ${KORVALEN_GZIP} -9 -n
    OUTPUT_FILE "${package}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
