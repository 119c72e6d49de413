# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Run by CPack after every other script that makes or rewrites a package (the last of
# CPACK_POST_BUILD_SCRIPTS): writes SHA256SUMS beside the packages, in sha256sum's format, so that
# `sha256sum -c SHA256SUMS` in the packages' folder checks each of them. It covers the packages
# that CPack made, which it copies into that folder once this script has run, as they are now (each
# script before this one has rewritten them in place), and those that the scripts made in that folder
# beside them (CPACK_KORVALEN_MORE_PACKAGES: the extensions of files named as CPack names its own,
# such as the Windows installer).
set(packages ${CPACK_PACKAGE_FILES})
foreach(extension IN LISTS CPACK_KORVALEN_MORE_PACKAGES)
  list(APPEND packages "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.${extension}")
endforeach()
set(names)
foreach(package IN LISTS packages)
  if(NOT EXISTS "${package}")
    message(FATAL_ERROR "no package ${package} to write the checksum of")
  endif()
  get_filename_component(name "${package}" NAME)
  file(SHA256 "${package}" hash_of_${name})
  list(APPEND names "${name}")
endforeach()
# In name order, so that the file is the same however the packages were listed.
list(SORT names COMPARE STRING)
set(text)
foreach(name IN LISTS names)
  string(APPEND text "${hash_of_${name}}  ${name}\n")
endforeach()
if(text STREQUAL "")
  message(FATAL_ERROR "no package to write the checksums of")
endif()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${text}")
message(STATUS "Checksums: ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS generated.")
