# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# The files of a source release: in a git checkout the tracked files (git ls-files), as they are in
# its working tree; in a source release, which has no history, the list that it carries at its top
# (MANIFEST), written when the release was made; in a tree with neither, as a forge unpacks from
# the archive that `git archive` makes of a commit, every file of the tree, less its build folders,
# which are never looked into: build/ at its top (the presets' folders and tests/run's logs, which
# .gitignore keeps out of every commit) and every folder, of any name and anywhere, that CMake has
# configured or is configuring, since it holds CMakeCache.txt or CMakeFiles (CMakeFiles comes first,
# the cache at the end of the step). Such a tree holds what the commit held, so its release is the
# release of a checkout of that commit; a file added to it outside a build folder would be taken too.
# A tree built in itself (CMakeCache.txt or CMakeFiles at its top) is refused: its build's files
# cannot be told from its sources. Never a build folder, wherever and however it is named.
#
# Included, it gives korvalen_source_files() and korvalen_copy_sources(). As a script it copies:
#   cmake -DSOURCES=folder -DCOPY=folder -P source_files.cmake
# (the copy is what an unpacked source release holds: the files and their list).
include_guard(GLOBAL)
set(KORVALEN_FILE_LIST MANIFEST)

# Control characters and the double quote: git quotes a name that holds one, which the checkout's
# list then refuses (below), so a tree's list refuses it too.
string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 34 127
       KORVALEN_QUOTED_CHARACTERS)

# The files of the tree TOP, a source folder with neither history nor list, relative to it: every
# entry but a folder (a link too, as git has it), found folder by folder without looking into the
# build folders, each told by one listing of it, so that a build that CMake starts meanwhile is
# told too. A name that a CMake list cannot hold stops the step, as in a checkout.
function(korvalen_tree_files top variable)
  # The names are relative to the folder, which the patterns therefore name in full, with no
  # trailing slash.
  get_filename_component(top "${top}" ABSOLUTE)
  set(files)
  set(folders)
  set(folder "")  # the folder looked into, relative to TOP, with its slash: first TOP itself
  set(more 1)
  while(more)
    # The folder's path as a pattern that matches only itself: its wildcards each in a class.
    string(REGEX REPLACE "([[*?])" "[\\1]" pattern "${top}/${folder}")
    file(GLOB entries LIST_DIRECTORIES true RELATIVE "${top}" "${pattern}*")
    list(FIND entries "${folder}CMakeCache.txt" cache)
    list(FIND entries "${folder}CMakeFiles" started)
    if(folder STREQUAL "" AND (cache GREATER -1 OR started GREATER -1))
      message(FATAL_ERROR "${top} holds CMakeCache.txt or CMakeFiles: it has been built in itself, "
                          "and the build's files cannot be told from the sources")
    elseif(cache EQUAL -1 AND started EQUAL -1)
      # A ; splits a name into two list items, which might both name files, and a name relative
      # to TOP has its backslashes made slashes: both looked for by themselves.
      file(GLOB unlisted "${pattern}*;*" "${pattern}*\\*")
      if(unlisted)
        message(FATAL_ERROR "the source file name '${unlisted}' cannot be listed")
      endif()
      foreach(name IN LISTS entries)
        # A bracket joins the names after it into one item, which holds it; said up to the first.
        if(name MATCHES "[][${KORVALEN_QUOTED_CHARACTERS}]")
          string(FIND "${name}" ";" end)
          string(SUBSTRING "${name}" 0 ${end} name)
          message(FATAL_ERROR "the source file name '${name}' cannot be listed")
        endif()
        if(NOT IS_DIRECTORY "${top}/${name}" OR IS_SYMLINK "${top}/${name}")
          list(APPEND files "${name}")
        elseif(NOT name STREQUAL "build")
          list(APPEND folders "${name}/")
        endif()
      endforeach()
    endif()
    list(LENGTH folders more)
    if(more)
      list(POP_FRONT folders folder)
    endif()
  endwhile()
  set(${variable} "${files}" PARENT_SCOPE)
endfunction()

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
  elseif(EXISTS "${folder}/CMakeLists.txt")
    korvalen_tree_files("${folder}" listed)
    set(chosen "the files of a tree with no history, less its build folders")
  else()
    message(FATAL_ERROR "${folder} is neither a git checkout nor a source release nor a tree of the "
                        "sources: it has no .git, no ${KORVALEN_FILE_LIST} and no CMakeLists.txt, so "
                        "nothing says which of its files are the sources")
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
