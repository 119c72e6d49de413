# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# The hardening that Debian builds its programs with: a position-independent executable, its
# relocations read-only and bound at start-up, checked buffer sizes in the C library's calls, and
# a guard on the stack of every function that holds an array or takes an address of a local. Each
# only where the builder's own flags say nothing of it (dpkg-buildflags passes some of them itself).
include(${CMAKE_CURRENT_LIST_DIR}/builder_flags.cmake)
korvalen_builder_chose(chosen "-f(no-)?(pie|PIE|pic|PIC)|-(no-|static-)?pie")
if(NOT chosen)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
korvalen_builder_chose(chosen "-[DU] ?_FORTIFY_SOURCE")
if(NOT chosen)
  add_compile_definitions(_FORTIFY_SOURCE=2)
endif()
korvalen_builder_chose(chosen "-f(no-)?stack-protector(-all|-strong|-explicit)?")
if(NOT chosen)
  add_compile_options(-fstack-protector-strong)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
