# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Run by CPack after every other script that makes or rewrites a package (the last of
# CPACK_POST_BUILD_SCRIPTS): publishes the packages into the folder of what is released
# (CPACK_KORVALEN_PUBLISH), which holds nothing else, with SHA256SUMS beside them in sha256sum's
# format, so that `sha256sum --check SHA256SUMS` there checks each of them. CPack itself works in a
# folder of its own (CPACK_PACKAGE_DIRECTORY), where its staging stays. The packages are those that
# CPack made, as they are now (each script before this one has rewritten them in place), and those
# that the scripts made beside them (CPACK_KORVALEN_MADE). A second run into the same folder merges:
# its packages replace those of the same name, and the lines of the others stay in SHA256SUMS.
if("${CPACK_KORVALEN_PUBLISH}" STREQUAL "")
  message(FATAL_ERROR "no folder to publish the packages into: CPACK_KORVALEN_PUBLISH is not set")
endif()
set(folder "${CPACK_KORVALEN_PUBLISH}")
set(sums "${folder}/SHA256SUMS")

# What SHA256SUMS said before, of the packages that are still there.
set(names)
if(EXISTS "${sums}")
  file(STRINGS "${sums}" lines)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9a-f]+)  ([^/]+)$")
      message(FATAL_ERROR "${sums} holds a line that is not sha256sum's: '${line}'")
    endif()
    if(EXISTS "${folder}/${CMAKE_MATCH_2}")
      set(hash_of_${CMAKE_MATCH_2} "${CMAKE_MATCH_1}")
      list(APPEND names "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endif()

set(packages ${CPACK_PACKAGE_FILES} ${CPACK_KORVALEN_MADE})
if(NOT packages)
  message(FATAL_ERROR "no package to publish")
endif()
file(MAKE_DIRECTORY "${folder}")
foreach(package IN LISTS packages)
  if(NOT EXISTS "${package}")
    message(FATAL_ERROR "no package ${package} to publish")
  endif()
  get_filename_component(name "${package}" NAME)
  file(COPY_FILE "${package}" "${folder}/${name}")
  file(SHA256 "${folder}/${name}" hash_of_${name})
  list(APPEND names "${name}")
  message(STATUS "Published: ${folder}/${name}")
endforeach()

# In name order, so that the file is the same however the packages were listed or made.
list(REMOVE_DUPLICATES names)
list(SORT names COMPARE STRING)
set(text)
foreach(name IN LISTS names)
  string(APPEND text "${hash_of_${name}}  ${name}\n")
endforeach()
file(WRITE "${sums}.new" "${text}")
file(RENAME "${sums}.new" "${sums}")
message(STATUS "Checksums: ${sums} generated.")
