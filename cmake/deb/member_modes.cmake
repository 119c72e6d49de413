# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Run by cpack after it makes the .deb: the archive's member headers get one mode whatever the umask
# of the build (member_modes.py says why).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND ${CPACK_KORVALEN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/member_modes.py
                            "${package}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
