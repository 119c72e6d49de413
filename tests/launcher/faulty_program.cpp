// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// Test only: a program with the faults that the harness must lay at the program's door, as its
// command line asks:
//   static-initialiser  one of its static initialisers faults (an unhandled access violation)
//   tls-callback        its TLS callback, which the loader calls, ends it with the status of a
//                       fault (Wine's loader survives a real fault there, and goes on to main)
//   stderr              writes a line to its standard error and ends with 0
// Asked none, it ends with 0. Dying before main is a fault of the program, never one of Wine's
// failures to start a process.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {

bool Asked(const char* Stage) { return std::strstr(GetCommandLineA(), Stage) != nullptr; }

// An address that no process maps, kept where the compiler cannot see its value.
volatile std::uintptr_t Nowhere = 8;

void Fault() { *reinterpret_cast<volatile int*>(Nowhere) = 1; }

void NTAPI OnTls(PVOID, DWORD Reason, PVOID) {
  if (Reason == DLL_PROCESS_ATTACH && Asked("tls-callback"))
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
}

[[maybe_unused]] const bool Initialised = Asked("static-initialiser") ? (Fault(), true) : false;

}  // namespace

// The loader calls each callback placed between the run-time's .CRT$XLA and .CRT$XLZ before the
// program's entry point.
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK KorvalenTestTls =
    OnTls;

int main() {
  if (Asked("stderr")) {
    static const char line[] = "written to standard error\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, sizeof line - 1, &written, nullptr);
  }
  return 0;
}
