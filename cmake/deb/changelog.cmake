# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# The Debian package's changelog, made from NEWS, which tells each release once: an entry for every
# release that NEWS has, newest first, with that release's changes as its items and on its trailer
# that release's own date (midnight UTC), from its heading, so that no clock and no build's moment
# dates an entry.
#
# NEWS as GNU writes it: a title, left out; then for each release, newest first, a heading
#   * Noteworthy changes in release VERSION (YYYY-MM-DD)
# and its changes: items "- TEXT" whose further lines are indented, and paragraphs, each after a
# heading or a blank line and not indented. A paragraph (1.0.0 opens with one) becomes an item too:
# a Debian entry is a list of changes, and in that one form dpkg-parsechangelog, apt-listchanges and
# every other reader show each change alike, the paragraph kept whole where it stood. Each item is
# wrapped anew to the 80 columns that Debian allows, its words as NEWS has them.
#
# What does not fit that form stops the step, naming NEWS's line: a heading of another form or with
# a date that is none, a release with no change, releases out of order (each must be older and no
# later than the one above it), a line that continues no change or breaks off an item, a control
# character (a tab's or a carriage return's column cannot be told; file(READ) reads CRLF line ends
# as line feeds), a word longer than a line; and
# a newest release that is not VERSION of DATE, this build's, whose package would tell another.
#
# Included, it gives korvalen_deb_changelog(). As a script:
#   cmake -DNEWS=FILE -DVERSION=X.Y.Z -DDATE=YYYY-MM-DD "-DMAINTAINER=NAME <ADDRESS>" -DOUTPUT=FILE
#         -P changelog.cmake
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/../dates.cmake)

set(KORVALEN_CHANGELOG_WIDTH 80)
# Every control character but the line feed.
string(ASCII 1 2 3 4 5 6 7 8 9 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127
       KORVALEN_CONTROL_CHARACTERS)

# TEXT, the words of one change with one space between them, as a changelog item: "  * " before its
# first line and four spaces before the others, on each as many words as its columns hold. Appended
# to VARIABLE. WHERE says where in NEWS the change begins.
function(korvalen_changelog_item variable text where)
  set(lines "${${variable}}")
  set(line "  *")
  set(words 0)  # on LINE
  while(NOT text STREQUAL "")
    string(REGEX MATCH "^[^ ]+" word "${text}")
    string(LENGTH "${word}" length)
    string(SUBSTRING "${text}" ${length} -1 text)
    string(REGEX REPLACE "^ " "" text "${text}")
    string(LENGTH "${line} ${word}" length)
    if(length GREATER KORVALEN_CHANGELOG_WIDTH AND words GREATER 0)
      string(APPEND lines "${line}\n")
      set(line "   ")
      set(words 0)
      string(LENGTH "${line} ${word}" length)
    endif()
    if(length GREATER KORVALEN_CHANGELOG_WIDTH)
      message(FATAL_ERROR "${where}: the word '${word}' is longer than a line of the Debian changelog "
                          "can hold (${KORVALEN_CHANGELOG_WIDTH} columns, the indent among them)")
    endif()
    string(APPEND line " ${word}")
    math(EXPR words "${words} + 1")
  endwhile()
  set(${variable} "${lines}${line}\n" PARENT_SCOPE)
endfunction()

# The change read so far, if any, made an item of the entry's (korvalen_deb_changelog's variables).
macro(korvalen_changelog_end_change)
  if(NOT kind STREQUAL "")
    string(REGEX REPLACE " +" " " change "${change}")
    string(STRIP "${change}" change)
    if(change STREQUAL "")
      message(FATAL_ERROR "${change_where}: an item with no text")
    endif()
    korvalen_changelog_item(items "${change}" "${change_where}")
    set(kind "")
  endif()
endmacro()

# The release read so far, if any, made an entry (korvalen_deb_changelog's variables).
macro(korvalen_changelog_end_release)
  if(NOT release STREQUAL "")
    if(items STREQUAL "")
      message(FATAL_ERROR "${release_where}: release ${release} lists no change")
    endif()
    if(entries STREQUAL "")
      if(NOT release STREQUAL version OR NOT release_date STREQUAL date)
        message(FATAL_ERROR "${release_where}: NEWS's newest release is ${release} (${release_date}), "
                            "but this is release ${version} (${date}): NEWS begins with the release it "
                            "is the news of, which the Debian package's changelog tells")
      endif()
    elseif(NOT release VERSION_LESS previous OR release_date STRGREATER previous_date)
      message(FATAL_ERROR "${release_where}: release ${release} (${release_date}) is below release "
                          "${previous} (${previous_date}) but not older: NEWS lists releases newest first")
    else()
      string(APPEND entries "\n")
    endif()
    korvalen_seconds_date(signed "${release_seconds}" "%a, %d %b %Y %H:%M:%S +0000")
    string(APPEND entries "korvalen (${release}) unstable; urgency=medium\n\n${items}\n"
                          " -- ${maintainer}  ${signed}\n")
    set(previous "${release}")
    set(previous_date "${release_date}")
    set(items "")
    set(release "")
  endif()
endmacro()

# Writes OUTPUT, the changelog of NEWS, whose newest release must be VERSION of DATE, each entry
# signed by MAINTAINER. Written only when it changes, so that what is made from it is not made again.
function(korvalen_deb_changelog output news version date maintainer)
  file(READ "${news}" text)
  set(entries "")
  set(release "")  # the version of the release being read; none in the title
  set(items "")    # its entry's items so far
  set(kind "")     # the change being read: item, paragraph, or none between changes
  set(number 0)
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} line)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${text}" ${end} -1 text)
    endif()
    math(EXPR number "${number} + 1")
    set(where "${news}:${number}")
    if(line MATCHES "[${KORVALEN_CONTROL_CHARACTERS}]")
      message(FATAL_ERROR "${where}: a control character (a tab, a carriage return...), whose width in "
                          "the Debian changelog's columns cannot be told")
    elseif(line MATCHES "^\\* ")
      korvalen_changelog_end_change()
      korvalen_changelog_end_release()
      if(NOT line MATCHES "^\\* Noteworthy changes in release ([0-9]+(\\.[0-9]+)*) \\(([^)]*)\\)$")
        message(FATAL_ERROR "${where}: the heading '${line}' is not "
                            "'* Noteworthy changes in release VERSION (YYYY-MM-DD)'")
      endif()
      set(release "${CMAKE_MATCH_1}")
      set(release_date "${CMAKE_MATCH_3}")
      set(release_where "${where}")
      korvalen_date_epoch(release_seconds "${release_date}" "${where}: the date of release ${release}")
    elseif(release STREQUAL "")
      # The title.
    elseif(line MATCHES "^ *$")
      korvalen_changelog_end_change()
    elseif(line MATCHES "^- (.*)$")
      set(text_of_item "${CMAKE_MATCH_1}")  # before the end of the change above matches its own
      korvalen_changelog_end_change()
      set(kind item)
      set(change "${text_of_item}")
      set(change_where "${where}")
    elseif(line MATCHES "^ " AND kind STREQUAL "")
      message(FATAL_ERROR "${where}: an indented line that continues no change: '${line}'")
    elseif(NOT line MATCHES "^ " AND kind STREQUAL "item")
      message(FATAL_ERROR "${where}: a line that neither continues the item above it (indented) nor "
                          "begins a change ('- ', or a paragraph after a blank line): '${line}'")
    else()
      if(kind STREQUAL "")
        set(kind paragraph)
        set(change "")
        set(change_where "${where}")
      endif()
      string(APPEND change " ${line}")
    endif()
  endwhile()
  korvalen_changelog_end_change()
  korvalen_changelog_end_release()
  if(entries STREQUAL "")
    message(FATAL_ERROR "${news}: no heading '* Noteworthy changes in release VERSION (YYYY-MM-DD)'")
  endif()
  file(WRITE "${output}.new" "${entries}")
  file(COPY_FILE "${output}.new" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${output}.new")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  korvalen_deb_changelog("${OUTPUT}" "${NEWS}" "${VERSION}" "${DATE}" "${MAINTAINER}")
endif()
