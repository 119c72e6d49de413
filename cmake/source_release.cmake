# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Run by CPack after it has made the binary tarball (CPACK_POST_BUILD_SCRIPTS): makes the source
# release beside it, korvalen-VERSION.tar.gz: the source files (source_files.cmake) and their list,
# in one folder korvalen-VERSION/, packed as every tarball of the build (tarball.cmake). Made from
# the same list wherever it is made, it is the same archive from a checkout and from an unpacked
# release.
include(${CMAKE_CURRENT_LIST_DIR}/tarball.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/source_files.cmake)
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
korvalen_tarball("${stage}" "${CPACK_KORVALEN_RELEASE}" "${release}")
# The packages that the scripts made beside CPack's own, which the last script publishes with them.
list(APPEND CPACK_KORVALEN_MADE "${release}")
message(STATUS "Source release: ${release} generated (${copied}).")
