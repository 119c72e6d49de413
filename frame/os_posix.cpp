// The operating system layer on POSIX systems.
#include "os.h"

#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

namespace os {

void PrepareProcess() noexcept { std::signal(SIGPIPE, SIG_IGN); }

OutputKind StandardOutputKind() noexcept {
  struct stat status;
  if (fstat(STDOUT_FILENO, &status) != 0) return OutputKind::None;
  return S_ISCHR(status.st_mode) ? OutputKind::Device : OutputKind::Stream;
}

bool HandOver(const char* Data, std::size_t Size) noexcept {
  const ssize_t written = write(STDOUT_FILENO, Data, Size);
  return written >= 0 && static_cast<std::size_t>(written) == Size;
}

void EndProcess(int Status) { _exit(Status); }

}  // namespace os
