// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// Test only: a probe that runs one instruction (KORVALEN_NEWER_INSTRUCTION) of the architecture
// version its -march names, which a processor older than that version refuses; both are chosen
// together in tests/cpu/refuses_newer.cmake. It writes "started" before the instruction, so that
// its check tells a refused instruction from a probe that never ran, and "ran" after it.
#include <unistd.h>

#include <cstring>

#include "newer_instruction.h"

namespace {

// Straight to the system, so that the line is out before the instruction can end the process.
bool Say(const char* Line) {
  const auto Size = std::strlen(Line);
  return write(STDOUT_FILENO, Line, Size) == static_cast<ssize_t>(Size);
}

}  // namespace

int main() {
  if (!Say("started\n")) return 1;
  // A word the compiler cannot foresee, for the instruction to work on.
  volatile unsigned Value = 0x12345678;
  unsigned Word = Value;
  __asm__ volatile(KORVALEN_NEWER_INSTRUCTION : "+r"(Word));
  Value = Word;
  return Say("ran\n") ? 0 : 1;
}
