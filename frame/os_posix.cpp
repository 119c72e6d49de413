// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The operating system layer on POSIX systems.
#include "os.h"

#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

namespace os {

OutputKind PrepareStandardOutput() noexcept {
  struct stat status;
  if (fstat(STDOUT_FILENO, &status) != 0) return OutputKind::None;
  if (S_ISCHR(status.st_mode)) return OutputKind::Device;
  // Only the signal that this kind of output can raise is ignored: one system call, not two.
  std::signal(S_ISREG(status.st_mode) ? SIGXFSZ : SIGPIPE, SIG_IGN);
  return OutputKind::Stream;
}

bool HandOver(const char* Data, std::size_t Size) noexcept {
  const ssize_t written = write(STDOUT_FILENO, Data, Size);
  return written >= 0 && static_cast<std::size_t>(written) == Size;
}

void EndProcess(int Status) { _exit(Status); }

}  // namespace os
