# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# The Windows installation and packages: korvalen.exe with README.txt, LICENSE.txt and the notices
# of the libraries linked into it (packaging.cmake) beside it, in one folder; a .zip of that folder,
# and an .msi that installs it into Program Files\Korvalen and puts that folder on PATH.
# Included by packaging.cmake, which installs the executable itself.

# A Windows program is installed as one folder of its own, never into the build machine's /usr/local:
# by default that folder is Korvalen/ in the build folder, ready to copy.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${CMAKE_BINARY_DIR}/Korvalen CACHE PATH "Install path prefix" FORCE)
endif()

# The Windows user's read-me (plain text, not the Markdown README.md) and, with KORVALEN_NOTICES, the
# licence, as Windows' own editors show them, with CRLF line ends.
set(windows_texts)
set(texts doc/README.txt:README.txt)
if(KORVALEN_NOTICES)
  list(APPEND texts LICENSE:LICENSE.txt)
endif()
foreach(text IN LISTS texts)
  string(REPLACE ":" ";" text "${text}")
  list(GET text 0 source)
  list(GET text 1 target)
  add_custom_command(OUTPUT ${target}
                     COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${source}
                             -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/${target}
                             -P ${CMAKE_CURRENT_LIST_DIR}/crlf.cmake
                     DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${CMAKE_CURRENT_LIST_DIR}/crlf.cmake
                     COMMENT "Writing ${target} with CRLF line ends")
  list(APPEND windows_texts ${CMAKE_CURRENT_BINARY_DIR}/${target})
endforeach()
add_custom_target(korvalen_windows_texts ALL DEPENDS ${windows_texts})
install(FILES ${windows_texts} DESTINATION .)

# Every entry of the packages carries the build's one moment: the staged files are given it before
# CPack packs them, and the .zip is packed again with no other time in it.
set(CPACK_GENERATOR ZIP)
korvalen_require_program(KORVALEN_TOUCH touch PACKAGE coreutils)
korvalen_require_package(Python3 PACKAGE python3 COMPONENTS Interpreter)
set(CPACK_KORVALEN_TOUCH ${KORVALEN_TOUCH})
set(CPACK_KORVALEN_PYTHON ${Python3_EXECUTABLE})
set(CPACK_KORVALEN_ZIP ${CMAKE_CURRENT_LIST_DIR}/reproducible_zip.py)
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/staged_time_stamps.cmake)
list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/zip.cmake)

# The installer installs the licence and the notices (korvalen.wxs lists them): made only when
# KORVALEN_NOTICES puts them into the installation.
if(NOT KORVALEN_NOTICES)
  return()
endif()

# The installer, made with wixl (Debian's wixl, of msitools) beside the .zip. The upgrade code names
# the product for good; the product code follows the version, so that each version replaces the one
# before; the package code follows the version and the moment, so that one commit always gives the
# same installer and two different ones never share a code.
korvalen_require_program(KORVALEN_WIXL wixl PACKAGE wixl)
set(upgrade_code 685ECE16-27CE-4BA8-BB18-9081B93A83BF)
string(UUID product_code NAMESPACE ${upgrade_code} NAME "product ${PROJECT_VERSION}" TYPE SHA1 UPPER)
string(UUID package_code NAMESPACE ${upgrade_code}
       NAME "package ${PROJECT_VERSION} ${KORVALEN_SOURCE_DATE_EPOCH}" TYPE SHA1 UPPER)
set(CPACK_KORVALEN_WIXL ${KORVALEN_WIXL})
set(CPACK_KORVALEN_WXS ${CMAKE_CURRENT_LIST_DIR}/korvalen.wxs)
set(CPACK_KORVALEN_MSI_SUMMARY ${CMAKE_CURRENT_LIST_DIR}/msi_summary.py)
set(CPACK_KORVALEN_VERSION ${PROJECT_VERSION})
set(CPACK_KORVALEN_UPGRADE_CODE ${upgrade_code})
set(CPACK_KORVALEN_PRODUCT_CODE ${product_code})
set(CPACK_KORVALEN_PACKAGE_CODE ${package_code})
set(CPACK_KORVALEN_MANUFACTURER "${KORVALEN_COMPANY}")
# msibuild (msitools) adds what wixl cannot write: the installer puts the program's folder on PATH.
korvalen_require_program(KORVALEN_MSIBUILD msibuild PACKAGE msitools)
set(CPACK_KORVALEN_MSIBUILD ${KORVALEN_MSIBUILD})
list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/msi.cmake)
