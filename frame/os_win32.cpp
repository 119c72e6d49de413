// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The operating system layer on Windows.
//
// Standard output is whatever handle the process was given; every hand-over is one raw WriteFile,
// so no text-mode translation happens anywhere between the frame's bytes and the system.
#include "os.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace os {

namespace {

HANDLE StandardOutput() noexcept { return GetStdHandle(STD_OUTPUT_HANDLE); }

}  // namespace

OutputKind PrepareStandardOutput() noexcept {
  const HANDLE output = StandardOutput();
  // A process started without a standard output gets NULL; a failed query gives
  // INVALID_HANDLE_VALUE.
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return OutputKind::None;
  // Nothing to ready: Windows raises no signal for a refused write. A pipe whose reader has gone
  // or a full disk fails the WriteFile, which is already the failed hand-over the frame expects.
  return GetFileType(output) == FILE_TYPE_CHAR ? OutputKind::Device : OutputKind::Stream;
}

bool HandOver(const char* Data, std::size_t Size) noexcept {
  // The frame's buffer is far below the 4 GiB that one WriteFile can be asked for.
  if (Size > MAXDWORD) return false;
  DWORD written = 0;
  return WriteFile(StandardOutput(), Data, static_cast<DWORD>(Size), &written, nullptr) != FALSE &&
         written == Size;
}

void EndProcess(int Status) { ExitProcess(static_cast<UINT>(Status)); }

}  // namespace os
