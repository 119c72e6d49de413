# SPDX-License-Identifier: MIT
# Installation and packages: the executable, on Linux with its manual page; a .tar.gz and a .deb
# for Linux; for Windows a .zip and an installer (packaging-windows.cmake).
include(GNUInstallDirs)

# On Windows the executable sits at the top of the program's folder, beside its read-me and licence.
if(WIN32)
  set(CMAKE_INSTALL_BINDIR .)
endif()
install(TARGETS korvalen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(NOT WIN32)
  # Compressed as Debian wants manual pages: at the highest level, with no name or time stamp.
  configure_file(doc/korvalen.1.in korvalen.1 @ONLY)
  find_program(KORVALEN_GZIP gzip REQUIRED)
  add_custom_command(OUTPUT korvalen.1.gz
                     COMMAND ${KORVALEN_GZIP} -9 -n -c korvalen.1 > korvalen.1.gz
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/korvalen.1
                     COMMENT "Compressing the manual page")
  add_custom_target(korvalen_manual ALL DEPENDS korvalen.1.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/korvalen.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME korvalen)
set(CPACK_PACKAGE_VENDOR Korvalen)
set(CPACK_PACKAGE_CONTACT "Korvalen developers <developers@korvalen.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
string(TOLOWER "${CMAKE_SYSTEM_NAME}" system)
set(CPACK_PACKAGE_FILE_NAME korvalen-${PROJECT_VERSION}-${system}-${CMAKE_SYSTEM_PROCESSOR})
# The packaged executable is the one built, byte for byte, so that a rebuild can verify it.
set(CPACK_STRIP_FILES OFF)
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging-windows.cmake)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The dependencies on the system's libraries, found in the executable itself.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
