# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Writes the licence notices that a statically linked korvalen owes to the libraries linked into it,
# taken from the build machine's own Debian packages, so that they always name and hold what was
# linked (cmake -P, run by the build after it links the executable):
#   -DRECORD=the link's record -DSYSTEM=Linux|Windows -DOUTPUT=folder -DTEMPLATE=file
#   -DVERSION=version -DPROCESSOR=name -DDATE=release date -DCONTACT=whom to ask
#   -DTOOLCHAIN=toolchain file, relative to the sources (none for a native build)
#   -DTARGET=" -DVARIABLE=value..." that give the toolchain file its target (none for a native build)
# The record (link_record.cmake) names each archive that the link read, the package that owned it
# and that package's version; the notices name those and copy that package's copyright file. On
# Linux: THIRD-PARTY, LGPL-2.1, copyright.glibc and copyright.gcc; on Windows THIRD-PARTY.txt,
# copyright.mingw-w64.txt and copyright.gcc.txt, with CRLF line ends as Windows' editors expect.
cmake_minimum_required(VERSION 3.25)

foreach(variable IN ITEMS RECORD SYSTEM OUTPUT TEMPLATE VERSION PROCESSOR DATE CONTACT)
  if("${${variable}}" STREQUAL "")
    message(FATAL_ERROR "the notices need -D${variable}")
  endif()
endforeach()
file(STRINGS "${RECORD}" record)

# The archive NAME (libc.a, libstdc++.a...) that the link read, the Debian package that owned it,
# that package's version and its copyright file: in PREFIX_FILE, PREFIX_PACKAGE, PREFIX_VERSION and
# PREFIX_COPYRIGHT.
function(debian_owner name prefix)
  set(found)
  foreach(line IN LISTS record)
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 file)
    get_filename_component(file_name "${file}" NAME)
    if(file_name STREQUAL name)
      list(APPEND found "${line}")
    endif()
  endforeach()
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "the link of korvalen read ${count} archives called ${name}, not one (${RECORD})")
  endif()
  string(REPLACE "\t" ";" fields "${found}")
  list(GET fields 0 file)
  list(GET fields 2 package)
  list(GET fields 3 version)
  if(package STREQUAL "-")
    message(FATAL_ERROR "${file}, the ${name} that korvalen was linked with, belongs to no Debian "
                        "package: its notices are taken from the package that owns it")
  endif()
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS "${copyright}")
    message(FATAL_ERROR "${package}, which owns ${file}, has no ${copyright}")
  endif()
  file(REAL_PATH "${copyright}" copyright)
  foreach(part IN ITEMS file package version copyright)
    string(TOUPPER "${part}" upper)
    set(${prefix}_${upper} "${${part}}" PARENT_SCOPE)
  endforeach()
endfunction()

# GCC's run-time, on both systems: libstdc++ and libgcc, which come with one copyright file.
debian_owner(libstdc++.a STDCXX)
debian_owner(libgcc.a LIBGCC)
file(SHA256 "${STDCXX_COPYRIGHT}" one)
file(SHA256 "${LIBGCC_COPYRIGHT}" other)
if(NOT one STREQUAL other)
  message(FATAL_ERROR "libstdc++.a and libgcc.a come with different copyright files: "
                      "${STDCXX_COPYRIGHT} and ${LIBGCC_COPYRIGHT}")
endif()
file(READ "${STDCXX_COPYRIGHT}" gcc_copyright)
if(NOT gcc_copyright MATCHES "GCC RUNTIME LIBRARY EXCEPTION")
  message(FATAL_ERROR "${STDCXX_COPYRIGHT} does not hold the GCC Runtime Library Exception")
endif()

# How to build korvalen again from this release's sources, as the notice shows it.
set(TOOLCHAIN_OPTION)
if(TOOLCHAIN)
  set(TOOLCHAIN_OPTION " -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}${TARGET}")
endif()

# The notice's text: the template filled in, less its own comment lines at the top.
function(notice_text variable)
  file(READ "${TEMPLATE}" text)
  string(REGEX REPLACE "^(#[^\n]*\n)+" "" text "${text}")
  string(CONFIGURE "${text}" text @ONLY)
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${OUTPUT}")
if(SYSTEM STREQUAL "Linux")
  debian_owner(libc.a GLIBC)
  # The version of glibc itself, as its own banner in libc.a gives it: for a cross build's libc, a
  # package made from another Debian package of glibc, the one whose source it is.
  file(STRINGS "${GLIBC_FILE}" banner REGEX "^GNU C Library \\(.+\\) .*version [0-9.]+" LIMIT_COUNT 1)
  if(NOT banner MATCHES "^GNU C Library \\(Debian GLIBC ([^)]+)\\) .*version ([0-9]+(\\.[0-9]+)*)")
    message(FATAL_ERROR "${GLIBC_FILE} holds no banner of a Debian glibc ('${banner}')")
  endif()
  set(GLIBC_SOURCE_VERSION "${CMAKE_MATCH_1}")
  set(GLIBC_UPSTREAM_VERSION "${CMAKE_MATCH_2}")
  set(lgpl /usr/share/common-licenses/LGPL-2.1)
  if(NOT EXISTS "${lgpl}")
    message(FATAL_ERROR "no ${lgpl}, the licence that glibc's copyright file names")
  endif()
  notice_text(text)
  file(WRITE "${OUTPUT}/THIRD-PARTY" "${text}")
  file(COPY_FILE "${lgpl}" "${OUTPUT}/LGPL-2.1")
  file(COPY_FILE "${GLIBC_COPYRIGHT}" "${OUTPUT}/copyright.glibc")
  file(COPY_FILE "${STDCXX_COPYRIGHT}" "${OUTPUT}/copyright.gcc")
elseif(SYSTEM STREQUAL "Windows")
  # The mingw-w64 run-time: its C run-time and gdtoa (libmingwex.a) and winpthreads (linked as
  # libpthread.a), one package.
  debian_owner(libmingwex.a MINGW)
  debian_owner(libpthread.a WINPTHREADS)
  if(NOT MINGW_PACKAGE STREQUAL WINPTHREADS_PACKAGE)
    message(FATAL_ERROR "the mingw-w64 run-time and winpthreads come from two packages: "
                        "${MINGW_PACKAGE} and ${WINPTHREADS_PACKAGE}")
  endif()
  include(${CMAKE_CURRENT_LIST_DIR}/../crlf.cmake)
  notice_text(text)
  korvalen_write_crlf("${text}" "${OUTPUT}/THIRD-PARTY.txt")
  file(READ "${MINGW_COPYRIGHT}" text)
  korvalen_write_crlf("${text}" "${OUTPUT}/copyright.mingw-w64.txt")
  korvalen_write_crlf("${gcc_copyright}" "${OUTPUT}/copyright.gcc.txt")
else()
  message(FATAL_ERROR "no notices for the system '${SYSTEM}'")
endif()
