# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Writes the record of a link of korvalen from the linker's trace (cmake -P, run by record_link.sh):
#   -DTRACE=the trace -DRECORD=the record to write -DBUILD=the build folder -DWORKING=the link's folder
#   [-DFILES=the list to write of every file it read from outside the build folder]
# The record has a line per archive that the link read from outside the build folder, by its real
# path: "PATH<tab>SHA-256<tab>PACKAGE<tab>VERSION<tab>MEMBERS", the Debian package that owns it,
# the version installed ("-" for both when no one package owns it: a C library of the user's own,
# say) and the members that the link took from it. The notices name what the record says, and stop
# on an archive that no package owns. The list (FILES) has every file that the link read from outside
# the build folder, archives, objects, shared objects and linker scripts, by its real path, a line
# each in name order: the record of what built the release names their packages.
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${TRACE}" lines)
file(REAL_PATH "${BUILD}" build)
set(archives)
set(files)
foreach(line IN LISTS lines)
  set(member)
  if(NOT line MATCHES "^\\(.+\\)")
    # A file, not a member; the compiler's temporary files, gone by now, are not the build's.
    file(REAL_PATH "${line}" read BASE_DIRECTORY "${WORKING}")
    string(FIND "${read}" "${build}/" at)
    if(EXISTS "${read}" AND NOT IS_DIRECTORY "${read}" AND NOT at EQUAL 0)
      list(APPEND files "${read}")
    endif()
  endif()
  if(line MATCHES "^\\((.+\\.a)\\)(.+)$")
    set(line "${CMAKE_MATCH_1}")
    set(member "${CMAKE_MATCH_2}")
  elseif(NOT line MATCHES "\\.a$")
    continue()
  endif()
  file(REAL_PATH "${line}" archive BASE_DIRECTORY "${WORKING}")
  string(FIND "${archive}" "${build}/" at)
  if(at EQUAL 0)
    continue()
  endif()
  list(APPEND archives "${archive}")
  string(MD5 key "${archive}")
  list(APPEND members_${key} ${member})
endforeach()
list(REMOVE_DUPLICATES archives)
list(SORT archives)
list(APPEND files ${archives})
list(REMOVE_DUPLICATES files)
list(SORT files)

find_program(DPKG_QUERY dpkg-query)
set(record "")
foreach(archive IN LISTS archives)
  file(SHA256 "${archive}" sha256)
  set(package -)
  set(version -)
  if(DPKG_QUERY)
    execute_process(COMMAND "${DPKG_QUERY}" --search "${archive}" OUTPUT_VARIABLE owner
                    RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND owner MATCHES "^([^:, ]+)(:[^:, ]+)?: [^\n]+\n$")
      set(name "${CMAKE_MATCH_1}")
      execute_process(COMMAND "${DPKG_QUERY}" --show --showformat=\${Version} "${name}${CMAKE_MATCH_2}"
                      OUTPUT_VARIABLE installed RESULT_VARIABLE status ERROR_QUIET)
      if(status EQUAL 0 AND NOT installed STREQUAL "")
        set(package "${name}")
        set(version "${installed}")
      endif()
    endif()
  endif()
  string(MD5 key "${archive}")
  set(members "${members_${key}}")
  list(REMOVE_DUPLICATES members)
  list(SORT members)
  list(JOIN members " " members)
  string(APPEND record "${archive}\t${sha256}\t${package}\t${version}\t${members}\n")
endforeach()
file(WRITE "${RECORD}" "${record}")
if(FILES)
  list(JOIN files "\n" files)
  file(WRITE "${FILES}" "${files}\n")
endif()
file(REMOVE "${TRACE}")
