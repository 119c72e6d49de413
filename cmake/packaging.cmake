# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Installation and packages: the executable, on Linux with its manual page and documents;
# a .tar.gz of the static release build (also of one for another architecture), with the source
# release beside it in a native build, and a .deb of the Debian build for Linux; for Windows a .zip
# and an installer (packaging-windows.cmake).
include(GNUInstallDirs)
# Folders made by installing are open to read for all and to write for their owner only, as a
# package's folders must be.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Where the executable goes under the installation's prefix: on Windows at the top of the
# program's folder, beside its read-me and licence.
set(KORVALEN_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
if(WIN32)
  set(KORVALEN_INSTALL_BINDIR .)
endif()
# The documents' folder, on Linux.
set(documents ${CMAKE_INSTALL_DATAROOTDIR}/doc/korvalen)

# CMake makes a folder with mkdir(2) given those permissions, which the umask then takes bits from,
# and never sets its mode after: under umask 077 every folder would be drwx------. So the install
# first notes which of the folders it puts files in, and their parents, are not there yet, and
# when it has put everything in place gives just those their mode; a folder that was there keeps
# its own. Every install() below has one of these destinations.
set(folders ${KORVALEN_INSTALL_BINDIR})
if(NOT WIN32)
  list(APPEND folders ${CMAKE_INSTALL_MANDIR}/man1 ${documents})
endif()
install(CODE "set(korvalen_new_folders)
foreach(folder IN ITEMS ${folders})
  cmake_path(SET folder NORMALIZE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${folder}\")
  string(REGEX REPLACE \"(.)/+\$\" \"\\\\1\" folder \"\${folder}\")
  while(NOT folder STREQUAL \"\" AND NOT EXISTS \"\${folder}\")
    list(APPEND korvalen_new_folders \"\${folder}\")
    cmake_path(GET folder PARENT_PATH folder)
  endwhile()
endforeach()")

# Installed as it was built, unless the install is asked to strip it (`cmake --install --strip`, and
# CPack for the packages, below): then by the rule that follows, not by CMake's own strip, which
# knows nothing of it.
install(PROGRAMS $<TARGET_FILE:korvalen> DESTINATION ${KORVALEN_INSTALL_BINDIR})

# Stripped, the executable loses its symbols and debugging sections (the strip tool's default, and
# for the Debian package also what Debian's own stripping removes); the built one keeps them, in the
# build folder, for debugging. One rule for `cmake --install --strip` and every package, on every
# system.
set(KORVALEN_STRIP_OPTIONS)
if(KORVALEN_DEB)
  # The compilers' names and versions, of no use in a package.
  set(KORVALEN_STRIP_OPTIONS --remove-section=.comment)
endif()
# A PE file that strip rewrites gets the current time as its link time, or SOURCE_DATE_EPOCH when it
# is set: 0 keeps the "no link time" that the executable was linked with.
set(strip "message(FATAL_ERROR \"no strip tool was found for ${CMAKE_CXX_COMPILER}\")")
if(CMAKE_STRIP)
  set(strip "execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env SOURCE_DATE_EPOCH=0
    \"${CMAKE_STRIP}\" ${KORVALEN_STRIP_OPTIONS}
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KORVALEN_INSTALL_BINDIR}/$<TARGET_FILE_NAME:korvalen>\"
    COMMAND_ERROR_IS_FATAL ANY)")
endif()
install(CODE "if(CMAKE_INSTALL_DO_STRIP)\n  ${strip}\nendif()")

# A date of the one moment that every time stamp carries, in FORMAT (string(TIMESTAMP)'s), in UTC.
function(korvalen_epoch_date variable format)
  korvalen_seconds_date(date "${KORVALEN_SOURCE_DATE_EPOCH}" "${format}")
  set(${variable} "${date}" PARENT_SCOPE)
endfunction()

set(KORVALEN_MAINTAINER "Korvalen developers <developers@korvalen.invalid>")
# The processor as the packages' names and notices give it: the name users know it by, where that
# is not the compiler's (armhf for arm, ppc64le for powerpc64le).
set(KORVALEN_PACKAGE_ARCH "${CMAKE_SYSTEM_PROCESSOR}" CACHE STRING
    "The processor's name in the packages' names (korvalen-VERSION-SYSTEM-ARCH)")

if(NOT WIN32)
  korvalen_require_program(KORVALEN_GZIP gzip PACKAGE gzip)
  # Compressed as Debian wants manual pages and changelogs: at the highest level, with no name or
  # time stamp.
  function(korvalen_gzip source target)
    add_custom_command(OUTPUT ${source}.gz
                       COMMAND ${KORVALEN_GZIP} -9 -n -c ${source} > ${source}.gz
                       DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${source}
                       COMMENT "Compressing ${source}")
    add_custom_target(${target} ALL DEPENDS ${source}.gz)
  endfunction()

  korvalen_epoch_date(KORVALEN_MANUAL_DATE "%Y-%m-%d")
  configure_file(doc/korvalen.1.in korvalen.1 @ONLY)
  korvalen_gzip(korvalen.1 korvalen_manual)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/korvalen.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The read-me, and with KORVALEN_NOTICES the licence, go where a system keeps a package's
  # documents (a distribution keeps the licence where it keeps every package's); the Debian
  # package has them in the forms Debian wants, with the changelog it requires.
  if(KORVALEN_DEB)
    include(cmake/deb/documents.cmake)
  else()
    install(FILES README.md DESTINATION ${documents})
    if(KORVALEN_NOTICES)
      install(FILES LICENSE DESTINATION ${documents})
    endif()
  endif()
endif()

# The licence notices that the libraries linked statically into the executable ask every copy to
# carry (glibc, GCC's run-time, the mingw-w64 run-time), made from the build machine's Debian files
# each time the executable is linked (cmake/notices/notices.cmake): for our own packages, which
# KORVALEN_NOTICES asks for. The .deb's executable links them dynamically, from Debian's packages,
# which carry their notices themselves.
set(notices_wanted OFF)
if(KORVALEN_NOTICES AND (WIN32 OR KORVALEN_STATIC))
  set(notices_wanted ON)
endif()
# The builds of our own packages (those with notices, and the .deb) record what they are built with
# (build_record.py, below), the libraries that their link read among it.
set(KORVALEN_BUILD_RECORD OFF)
if(KORVALEN_NOTICES OR KORVALEN_DEB)
  set(KORVALEN_BUILD_RECORD ON)
endif()
set(record ${CMAKE_CURRENT_BINARY_DIR}/notices/linked-archives.txt)
if(notices_wanted OR KORVALEN_DEB)
  # Each link records the archives it read, with their SHA-256 and Debian owners, for the notices,
  # and every file it read (notices/linked-files.txt); an archive that has other bytes since (a
  # package upgraded) makes the executable link again.
  set(archives_changed ${CMAKE_CURRENT_BINARY_DIR}/notices/archives-changed)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/notices)
  # After the build's own launcher (with KORVALEN_WERROR, the one that fails a link that warns),
  # which the target took from CMAKE_CXX_LINKER_LAUNCHER.
  set_property(TARGET korvalen APPEND PROPERTY CXX_LINKER_LAUNCHER
               sh ${CMAKE_CURRENT_LIST_DIR}/notices/record_link.sh ${CMAKE_COMMAND} ${record} ${CMAKE_BINARY_DIR})
  add_custom_target(korvalen_archives
                    COMMAND ${CMAKE_COMMAND} -DRECORD=${record} -DSTAMP=${archives_changed}
                            -P ${CMAKE_CURRENT_LIST_DIR}/notices/archives_changed.cmake
                    BYPRODUCTS ${archives_changed} VERBATIM)
  add_dependencies(korvalen korvalen_archives)
  set_property(TARGET korvalen APPEND PROPERTY LINK_DEPENDS ${archives_changed}
               ${CMAKE_CURRENT_LIST_DIR}/notices/record_link.sh ${CMAKE_CURRENT_LIST_DIR}/notices/link_record.cmake)
endif()
if(notices_wanted)
  if(WIN32)
    set(notices THIRD-PARTY.txt copyright.mingw-w64.txt copyright.gcc.txt)
    set(template windows.in)
    set(destination .)
  else()
    set(notices THIRD-PARTY LGPL-2.1 copyright.glibc copyright.gcc)
    set(template linux.in)
    set(destination ${documents})
  endif()
  list(TRANSFORM notices PREPEND ${CMAKE_CURRENT_BINARY_DIR}/notices/)
  # The toolchain file, relative to the sources, and the variables that give it its target.
  set(toolchain)
  if(CMAKE_TOOLCHAIN_FILE)
    file(RELATIVE_PATH toolchain ${PROJECT_SOURCE_DIR} ${CMAKE_TOOLCHAIN_FILE})
  endif()
  set(target)
  foreach(variable IN LISTS CMAKE_TRY_COMPILE_PLATFORM_VARIABLES)
    string(APPEND target " -D${variable}=${${variable}}")
  endforeach()
  korvalen_epoch_date(release_date "%Y-%m-%d")
  add_custom_command(OUTPUT ${notices}
                     COMMAND ${CMAKE_COMMAND} -DRECORD=${record} -DSYSTEM=${CMAKE_SYSTEM_NAME}
                             -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/notices
                             -DTEMPLATE=${CMAKE_CURRENT_LIST_DIR}/notices/${template}
                             -DVERSION=${PROJECT_VERSION} -DPROCESSOR=${KORVALEN_PACKAGE_ARCH}
                             -DDATE=${release_date} "-DCONTACT=${KORVALEN_MAINTAINER}"
                             -DTOOLCHAIN=${toolchain} "-DTARGET=${target}"
                             -P ${CMAKE_CURRENT_LIST_DIR}/notices/notices.cmake
                     DEPENDS korvalen ${CMAKE_CURRENT_LIST_DIR}/notices/notices.cmake
                             ${CMAKE_CURRENT_LIST_DIR}/notices/${template} ${CMAKE_CURRENT_LIST_DIR}/crlf.cmake
                     COMMENT "Writing the notices of the libraries linked into korvalen" VERBATIM)
  add_custom_target(korvalen_notices ALL DEPENDS ${notices})
  install(FILES ${notices} DESTINATION ${destination})
endif()

set(CPACK_PACKAGE_NAME korvalen)
set(CPACK_PACKAGE_VENDOR Korvalen)
set(CPACK_PACKAGE_CONTACT "${KORVALEN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# CPack works in a folder of its own, where its staging stays; the last script publishes the packages
# into packages/ (publish.cmake), which so holds only what is released.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_KORVALEN_PUBLISH ${CMAKE_BINARY_DIR}/packages)
string(TOLOWER "${CMAKE_SYSTEM_NAME}" system)
set(CPACK_PACKAGE_FILE_NAME korvalen-${PROJECT_VERSION}-${system}-${KORVALEN_PACKAGE_ARCH})
# Every package holds the executable stripped, by the install rule above.
set(CPACK_STRIP_FILES ON)
# Every time stamp in a package is the one moment, whoever runs cpack and from where.
configure_file(cmake/cpack_options.cmake.in cpack_options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack_options.cmake)
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging-windows.cmake)
elseif(KORVALEN_DEB)
  include(cmake/deb/package.cmake)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/sorted_tarball.cmake)
  # The native build's packages are released with the sources they were built from.
  if(NOT CMAKE_CROSSCOMPILING)
    set(KORVALEN_SOURCE_RELEASE korvalen-${PROJECT_VERSION}.tar.gz)
    set(CPACK_KORVALEN_SOURCES ${PROJECT_SOURCE_DIR})
    set(CPACK_KORVALEN_RELEASE korvalen-${PROJECT_VERSION})
    list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/source_release.cmake)
  endif()
endif()
# The folders the install made, with their mode (the notes of the first install rule), after every
# other rule, the Windows texts' too.
install(CODE "if(korvalen_new_folders)
  list(REMOVE_DUPLICATES korvalen_new_folders)
  file(CHMOD \${korvalen_new_folders} DIRECTORY_PERMISSIONS \${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
endif()")

# cpack's own folders of the staging, with the same mode (staging_modes.cmake).
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/staging_modes.cmake)
# The last thing that making the packages does: publish them, with SHA256SUMS over every one.
list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/publish.cmake)
# No stock package_source target: CPack's source packages take the whole source folder less some
# patterns, build folders and all; the source release is made from the source files' list, with the
# binary packages (source_release.cmake). Its configuration goes where no target looks for it.
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack/unused-source-config.cmake)
include(CPack)

# After each link, build-tools.txt: this build's part of the record of what built the release
# (build_record.py), which tools/release reads. The programs that the build's rules and the package
# step run: CMake's own, the compiler's, and those the packaging found.
# A build without Python (no tests) makes none, and tools/release refuses its leg.
if(KORVALEN_BUILD_RECORD)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(NOT Python3_Interpreter_FOUND)
    message(STATUS "No Python, so no build-tools.txt, the record of what built korvalen")
    set(KORVALEN_BUILD_RECORD OFF)
  endif()
endif()
if(KORVALEN_BUILD_RECORD)
  set(programs)
  foreach(variable IN ITEMS CMAKE_COMMAND CMAKE_CPACK_COMMAND CMAKE_MAKE_PROGRAM CMAKE_AR CMAKE_RANLIB
                            CMAKE_STRIP CMAKE_CXX_COMPILER_AR CMAKE_CXX_COMPILER_RANLIB CMAKE_RC_COMPILER
                            KORVALEN_MAKE KORVALEN_GZIP KORVALEN_DPKG_SHLIBDEPS KORVALEN_FILE KORVALEN_TOUCH
                            KORVALEN_WIXL KORVALEN_MSIBUILD CPACK_KORVALEN_PYTHON)
    if(IS_ABSOLUTE "${${variable}}")
      list(APPEND programs --program "${${variable}}")
    endif()
  endforeach()
  # Run by name: the shell of the link's launchers, tar (tarball.cmake finds it as cpack runs) and
  # dpkg-query, which the link's record asks.
  foreach(name IN ITEMS sh tar dpkg-query)
    list(APPEND programs --program ${name})
  endforeach()
  set(linked)
  if(TARGET korvalen_archives)
    set(linked --linked ${CMAKE_CURRENT_BINARY_DIR}/notices/linked-files.txt)
  endif()
  set(source_release)
  if(KORVALEN_SOURCE_RELEASE)
    set(source_release --source-release ${KORVALEN_SOURCE_RELEASE})
  endif()
  add_custom_target(korvalen_build_record ALL
                    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/build_record.py
                            --output ${CMAKE_BINARY_DIR}/build-tools.txt --sources ${PROJECT_SOURCE_DIR}
                            --version ${PROJECT_VERSION} --compiler ${CMAKE_CXX_COMPILER}
                            ${programs} ${linked} ${source_release}
                    COMMENT "Recording what korvalen was built with" VERBATIM)
  add_dependencies(korvalen_build_record korvalen)
endif()
file(REMOVE ${CPACK_SOURCE_OUTPUT_CONFIG_FILE} ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake)
