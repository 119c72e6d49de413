// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// Runs a child process under the debug API and sees, and on request fails, each WriteFile it makes.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

/// What to do with one WriteFile call of the child, by its 1-based number.
struct WriteFault {
  enum class Kind { Fail, FailFromHere, Short };
  Kind kind = Kind::Fail;
  std::uint32_t call = 0;   ///< the call it applies to (FailFromHere: this one and every later one)
  std::uint32_t value = 0;  ///< Fail*: the error the child sees; Short: the count it is told
};

/// One WriteFile call as the child made it, and what the child was told.
struct WriteRecord {
  std::string bytes;    ///< the bytes it asked to write (all of them)
  std::string outcome;  ///< "ok COUNT" or "error ERROR" as the system answered; "failed ERROR" or
                        ///< "short COUNT" for a call that a fault answered
};

/// The end of a watched run.
struct WatchResult {
  bool ok = false;
  std::string error;  ///< why the run could not be watched to its end (when !ok)
  std::uint32_t exit_code = 0;
  std::vector<WriteRecord> writes;
};

/// Watches the child (created with DEBUG_ONLY_THIS_PROCESS) until it ends or until DeadlineTick
/// (a GetTickCount64 value) passes; a child still running then is killed and the run fails.
/// Calls that a fault names are not run: the child sees the fault's result instead.
WatchResult WatchWrites(const PROCESS_INFORMATION& Child, const std::vector<WriteFault>& Faults,
                        ULONGLONG DeadlineTick);
