// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// A scripted operating system for the unit tests.
#include "scripted_os.h"

#include <algorithm>

// Stands in for the system beneath the frame: the os functions answer from this one shared object
// and record in it what they were given. A test sets the kind and the failures first, then reads
// the record.
TScriptedSystem System;

std::string TScriptedSystem::Received() const {
  std::string bytes;
  for (const THandOver& handOver : HandOvers)
    if (handOver.Taken) bytes += handOver.Bytes;
  return bytes;
}

std::function<bool(std::size_t)> FailingHandOvers(std::vector<std::size_t> Numbers) {
  return [Numbers](std::size_t N) { return std::ranges::find(Numbers, N) != Numbers.end(); };
}

std::function<bool(std::size_t)> FailingFrom(std::size_t First) {
  return [First](std::size_t N) { return N >= First; };
}

namespace os {

OutputKind PrepareStandardOutput() noexcept {
  System.Prepared = true;
  return System.Kind;
}

bool HandOver(const char* Data, std::size_t Size) noexcept {
  // Numbers start at 1, so the count is taken before this hand-over is added; a refused one is
  // recorded too.
  const bool taken = !System.Fails(System.HandOvers.size() + 1);
  System.HandOvers.push_back({std::string(Data, Size), taken});
  return taken;
}

void EndProcess(int Status) { throw TProcessEnded{Status}; }

}  // namespace os
