# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# The hardening that Debian builds its programs with: a position-independent executable, its
# relocations read-only and bound at start-up, checked buffer sizes in the C library's calls, and
# a guard on the stack of every function that holds an array or takes an address of a local.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_definitions(_FORTIFY_SOURCE=2)
add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro LINKER:-z,now)
