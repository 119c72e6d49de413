# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# The one way every tarball of the build is packed, so that its bytes do not depend on the file
# system or the shell that the build ran on: its entries in name order, owned by root, with modes
# that do not depend on the umask and the build's one moment (SOURCE_DATE_EPOCH, which
# cpack_options.cmake gives every cpack run) as every time, compressed with no name or time.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/require.cmake)
korvalen_require_program(KORVALEN_TAR tar PACKAGE tar)
korvalen_require_program(KORVALEN_GZIP gzip PACKAGE gzip)

# Packs the folder TOP of PARENT, and all in it, into the .tar.gz OUTPUT.
function(korvalen_tarball parent top output)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set: the time stamps in ${output} have no moment")
  endif()
  execute_process(
    COMMAND ${KORVALEN_TAR} --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
            --mode=u+rw,go=rX,a-s --mtime=@$ENV{SOURCE_DATE_EPOCH} --directory=${parent} ${top}
    COMMAND ${KORVALEN_GZIP} -9 -n
    OUTPUT_FILE "${output}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()
