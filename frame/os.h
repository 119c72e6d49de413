// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The operating system as the run-time layer sees it: one small set of questions and orders.
//
// Each function only asks the system or tells it one thing; formatting, buffering and every
// decision stay in the frame. One implementation file per system is linked in (os_posix.cpp,
// os_win32.cpp); the unit tests link a scripted one instead.
#pragma once

#include <cstddef>

namespace os {

/// What the process's standard output is connected to.
enum class OutputKind {
  None,    ///< no usable standard output (closed, or never given): nothing can be handed over
  Device,  ///< a character device (a console, a terminal, /dev/null, /dev/full)
  Stream,  ///< anything else that takes bytes: a file, a pipe, a socket
};

/// Tells what standard output is, and readies it so that a write the system refuses is a failed
/// hand-over, never a killed process: on POSIX the signal that such a write would raise is
/// ignored (SIGPIPE for a pipe or socket whose reader has gone, SIGXFSZ for a file past the size
/// limit). Called once, at start-up; installs no handler of its own and writes nothing.
OutputKind PrepareStandardOutput() noexcept;

/// Hands Size bytes at Data to standard output in one system call. True only when the system
/// took all of them; an error or a short count is a failure, and nothing is retried.
bool HandOver(const char* Data, std::size_t Size) noexcept;

/// Ends the process at once with Status, running no destructors and flushing nothing.
[[noreturn]] void EndProcess(int Status);

}  // namespace os
