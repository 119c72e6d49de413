# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# The Debian package's documents: the read-me compressed, as Debian wants a document of more than
# 4 kB; the licence as a machine-readable copyright file; and the changelog that a package whose
# version has no Debian revision carries as changelog.gz, made from NEWS.
configure_file(${PROJECT_SOURCE_DIR}/README.md README.md COPYONLY)
korvalen_gzip(README.md korvalen_readme)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.md.gz DESTINATION ${documents})

# The copyright file is made from LICENSE, so that the two cannot drift apart. Debian's copyright
# format names the MIT licence that LICENSE holds "Expat" (to it "MIT" could mean several).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE does not begin with \"MIT License\" and its copyright line")
endif()
set(KORVALEN_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" text)
# In the file's fields every line of the text is indented by one space, and an empty line is " .".
string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
string(REGEX REPLACE "\n" "\n " KORVALEN_LICENCE_TEXT " ${text}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in copyright @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${documents})

# The changelog tells what NEWS tells, release by release, each entry dated by NEWS
# (changelog.cmake): made at the configure step, which an edit of NEWS runs again.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
korvalen_deb_changelog(${CMAKE_CURRENT_BINARY_DIR}/changelog ${PROJECT_SOURCE_DIR}/NEWS
                       ${PROJECT_VERSION} ${KORVALEN_RELEASE_DATE} "${KORVALEN_MAINTAINER}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/NEWS)
korvalen_gzip(changelog korvalen_changelog)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${documents})
