# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Run by CPack after it has made the binary tarball (CPACK_POST_BUILD_SCRIPTS): makes the source
# release beside it, korvalen-VERSION.tar.gz: the source files (source_files.cmake) and their list,
# in one folder korvalen-VERSION/, in name order, owned by root, with modes that do not depend on
# the umask and the build's one moment as every time, as every other package. Made from the same
# list wherever it is made, it is the same archive from a checkout and from an unpacked release.
include(${CMAKE_CURRENT_LIST_DIR}/require.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/source_files.cmake)
korvalen_require_program(KORVALEN_TAR tar PACKAGE tar)
korvalen_require_program(KORVALEN_GZIP gzip PACKAGE gzip)
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set: the time stamps in the source release have no moment")
endif()
foreach(variable IN ITEMS SOURCES RELEASE)
  if("${CPACK_KORVALEN_${variable}}" STREQUAL "")
    message(FATAL_ERROR "the source release needs CPACK_KORVALEN_${variable}")
  endif()
endforeach()

get_filename_component(stage "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
set(stage "${stage}/source-release")
file(REMOVE_RECURSE "${stage}")
korvalen_copy_sources("${CPACK_KORVALEN_SOURCES}" "${stage}/${CPACK_KORVALEN_RELEASE}" copied)
set(release "${CPACK_PACKAGE_DIRECTORY}/${CPACK_KORVALEN_RELEASE}.tar.gz")
execute_process(
  COMMAND ${KORVALEN_TAR} --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
          --mode=u+rw,go=rX,a-s --mtime=@$ENV{SOURCE_DATE_EPOCH} --directory=${stage}
          ${CPACK_KORVALEN_RELEASE}
  COMMAND ${KORVALEN_GZIP} -9 -n
  OUTPUT_FILE "${release}" COMMAND_ERROR_IS_FATAL ANY)
# The packages that the scripts made beside CPack's own, which the last script publishes with them.
list(APPEND CPACK_KORVALEN_MADE "${release}")
message(STATUS "Source release: ${release} generated (${copied}).")
