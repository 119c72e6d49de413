# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# The files of a source release: in a git checkout the tracked files (git ls-files), as they are in
# its working tree; in a source release, which has no history, the list that it carries at its top
# (MANIFEST), written when the release was made. Never anything else, so never a build folder,
# wherever and however it is named.
#
# Included, it gives korvalen_source_files() and korvalen_copy_sources(). As a script it copies:
#   cmake -DSOURCES=folder -DCOPY=folder -P source_files.cmake
# (the copy is what an unpacked source release holds: the files and their list).
include_guard(GLOBAL)
set(KORVALEN_FILE_LIST MANIFEST)

# The files of the sources in FOLDER, relative to it, in name order; in HOW, how they were chosen.
function(korvalen_source_files folder variable how)
  if(EXISTS "${folder}/.git")
    find_program(KORVALEN_GIT git)
    if(NOT KORVALEN_GIT)
      message(FATAL_ERROR "${folder} is a git checkout, and git, which lists its files, is missing")
    endif()
    execute_process(COMMAND "${KORVALEN_GIT}" -c core.quotePath=false ls-files
                    WORKING_DIRECTORY "${folder}" OUTPUT_VARIABLE listed RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "git ls-files in ${folder} failed (${status})")
    endif()
    string(REPLACE "\n" ";" listed "${listed}")
    set(chosen "the tracked files (git ls-files)")
  elseif(EXISTS "${folder}/${KORVALEN_FILE_LIST}")
    file(STRINGS "${folder}/${KORVALEN_FILE_LIST}" listed)
    set(chosen "the files that ${KORVALEN_FILE_LIST} lists")
  else()
    message(FATAL_ERROR "${folder} is neither a git checkout nor a source release: it has no .git "
                        "and no ${KORVALEN_FILE_LIST}, so nothing says which of its files are the sources")
  endif()
  set(files)
  foreach(name IN LISTS listed)
    # git quotes a name with a control character; CMake's lists cannot hold ; or brackets.
    if(name MATCHES "^\"|[][;\\]|^/|(^|/)\\.\\.(/|$)")
      message(FATAL_ERROR "the source file name '${name}' cannot be listed")
    endif()
    # A tracked file deleted in the working tree is not in a release of it either; the list never
    # lists itself.
    if(NOT name STREQUAL "" AND NOT name STREQUAL KORVALEN_FILE_LIST AND EXISTS "${folder}/${name}"
       AND NOT IS_DIRECTORY "${folder}/${name}")
      list(APPEND files "${name}")
    endif()
  endforeach()
  list(SORT files COMPARE STRING)
  set(${variable} "${files}" PARENT_SCOPE)
  set(${how} "${chosen}" PARENT_SCOPE)
endfunction()

# Copies the source files of FROM into TO, which must not exist yet, and writes their list beside
# them: TO is then a source release, unpacked. In SUMMARY, what was copied.
function(korvalen_copy_sources from to summary)
  if(EXISTS "${to}")
    message(FATAL_ERROR "the copy's folder ${to} exists already")
  endif()
  korvalen_source_files("${from}" files how)
  set(text)
  foreach(name IN LISTS files)
    get_filename_component(folder "${to}/${name}" DIRECTORY)
    # COPY keeps each file's modes, so that the scripts stay executable.
    file(COPY "${from}/${name}" DESTINATION "${folder}")
    string(APPEND text "${name}\n")
  endforeach()
  file(WRITE "${to}/${KORVALEN_FILE_LIST}" "${text}")
  list(LENGTH files count)
  set(${summary} "${count} files, ${how}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT SOURCES OR NOT COPY)
    message(FATAL_ERROR "usage: cmake -DSOURCES=folder -DCOPY=folder -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  korvalen_copy_sources("${SOURCES}" "${COPY}" copied)
  message(STATUS "${COPY}: ${copied}")
endif()
