// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The process around the program.
#include "process.h"

#include "exception_report.h"
#include "exceptions.h"
#include "exit_status.h"
#include "os.h"
#include "text_output.h"

#include <exception>

namespace {

int CommandLineCount = 0;
const char* const* CommandLine = nullptr;

// Called while the exception that escaped the main block is being handled. Nothing it does may
// raise: the process is ending either way.
void WriteUnhandledExceptionReport() noexcept {
  try {
    try {
      throw;
    } catch (const Exception& E) {
      Output.Write(UnhandledExceptionReport(E.RaiseAddress(), &E.Message()));
    } catch (...) {
      Output.Write(UnhandledExceptionReport(nullptr, nullptr));
    }
    Output.WriteLineEnd();
  } catch (...) {
  }
}

}  // namespace

void RunProgram(int ArgC, const char* const* ArgV, void (*MainBlock)()) {
  Output.Bind(os::PrepareStandardOutput());
  SetCommandLine(ArgC, ArgV);
  try {
    MainBlock();
  } catch (...) {
    WriteUnhandledExceptionReport();
    Output.FlushAtEnd();
    os::EndProcess(ExitUnhandledException);
  }
  os::EndProcess(Output.FlushAtEnd() ? ExitSuccess : ExitOutputLost);
}

void SetCommandLine(int ArgC, const char* const* ArgV) noexcept {
  CommandLineCount = ArgV == nullptr || ArgC < 0 ? 0 : ArgC;
  CommandLine = ArgV;
}

std::int32_t ParamCount() noexcept { return CommandLineCount > 0 ? CommandLineCount - 1 : 0; }

std::string_view ParamStr(std::int32_t Index) noexcept {
  // Every entry below the count is a string: the C run-time promises it for argv.
  if (Index < 0 || Index >= CommandLineCount) return {};
  return CommandLine[Index];
}
