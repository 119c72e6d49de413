// Declares Raise as never returning before frame/exceptions.h first names it, as clang requires.
//
// The frame's header names Raise first in a friend declaration without [[noreturn]] and adds the
// attribute only at its definition; g++ takes that, clang rejects it as ill-formed. The fuzz build
// puts this declaration in front of every file until the header itself carries the attribute on
// its first declaration; then this file and its use in fuzz/CMakeLists.txt can go.
#pragma once

/// Throws Error as raised at Address; defined in frame/exceptions.h.
template <class E>
[[noreturn]] void Raise(E Error, const void* Address);
