# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# What the builder's own flags already decide: those a distribution passes (CXXFLAGS, CPPFLAGS
# folded into them, LDFLAGS) and the build type's. Where they name an option, the project adds none
# of its own that would override it.
include_guard(GLOBAL)

# VARIABLE is true when the builder's compile or link flags hold an option that matches PATTERN
# (a regular expression for the whole option, up to an "=" and its value).
function(korvalen_builder_chose variable pattern)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  set(flags " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}} ${CMAKE_EXE_LINKER_FLAGS} ")
  string(REGEX REPLACE "[\t\n]" " " flags "${flags}")
  if(flags MATCHES " (${pattern})[ =]")
    set(${variable} TRUE PARENT_SCOPE)
  else()
    set(${variable} FALSE PARENT_SCOPE)
  endif()
endfunction()
