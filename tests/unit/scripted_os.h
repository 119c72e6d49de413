// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// A scripted operating system for the unit tests: it says what standard output is, fails the
// hand-overs it is told to, records every hand-over, and ends the process by throwing.
#pragma once

#include "frame/os.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct THandOver {
  std::string Bytes;
  bool Taken;
};

/// Thrown by os::EndProcess, so that a test sees the status instead of the process ending.
struct TProcessEnded {
  int Status;
};

struct TScriptedSystem {
  os::OutputKind Kind = os::OutputKind::Stream;
  /// Given the 1-based number of a hand-over, tells whether it fails.
  std::function<bool(std::size_t)> Fails = [](std::size_t) { return false; };
  std::vector<THandOver> HandOvers;
  bool Prepared = false;

  /// Everything that reached the system, in order.
  std::string Received() const;
};

/// The system the scripted layer answers for. Reset by TScriptedTest.
extern TScriptedSystem System;

/// Fails every hand-over whose number is listed.
std::function<bool(std::size_t)> FailingHandOvers(std::vector<std::size_t> Numbers);
/// Fails every hand-over from the given number on.
std::function<bool(std::size_t)> FailingFrom(std::size_t First);
