// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The reason the launcher gives when a system call fails: what it was doing, and the system's code.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

/// "What failed: N", N being the calling thread's last error.
inline std::string LastError(const char* What) {
  return std::string(What) + " failed: " + std::to_string(GetLastError());
}
