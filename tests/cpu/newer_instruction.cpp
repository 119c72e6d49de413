// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// Test only: a probe that runs one instruction of the architecture version its -march names, which
// a processor older than that version refuses (tests/cpu/refuses_newer.cmake). It writes "started"
// before the instruction, so that its check tells a refused instruction from a probe that never
// ran, and "ran" after it.
#include <unistd.h>

#include <cstring>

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
#if defined(__arm__) && __ARM_ARCH == 7
  // ARMv7's move of a 16-bit immediate (ARMv6T2's too, not ARMv6's), which ARMv7 compilers emit
  // for most constants.
  __asm__ volatile("movw %0, #0x1234" : "=r"(Word));
#elif defined(__arm__) && __ARM_ARCH == 6
  // ARMv6's byte reversal of a word.
  __asm__ volatile("rev %0, %0" : "+r"(Word));
#else
#error "no instruction of this architecture version chosen: add one for its -march"
#endif
  Value = Word;
  return Say("ran\n") ? 0 : 1;
}
