# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Run by cpack after it makes a .tar.gz: makes the archive again from the same files, packed as every
# tarball of the build is (tarball.cmake), since cpack itself lists a folder in the file system's
# own order and keeps each file's owner, mode and time.
include(${CMAKE_CURRENT_LIST_DIR}/tarball.cmake)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.tar\\.gz$")
    continue()
  endif()
  get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
  get_filename_component(parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
  korvalen_tarball("${parent}" "${top}" "${package}")
endforeach()
