// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The process around the program: start-up, the command line, and how the process ends.
#pragma once

#include <cstdint>
#include <string_view>

/// Runs the program's main block as a process and ends the process; it never returns. Start-up
/// prepares and binds standard output and records the command line, writing nothing.
/// Then MainBlock runs. When it returns, what is left in the output buffer is handed over and
/// the process ends with status 0, or 1 when a usable standard output refused it. An exception
/// that escapes MainBlock gets the unhandled-exception report instead (a failure to write it is
/// ignored) and the process ends with status 217.
[[noreturn]] void RunProgram(int ArgC, const char* const* ArgV, void (*MainBlock)());

/// Records the command line that ParamCount and ParamStr read. Start-up calls it; so do tests.
void SetCommandLine(int ArgC, const char* const* ArgV) noexcept;

/// The number of arguments after the program's name.
std::int32_t ParamCount() noexcept;

/// The argument at Index, byte for byte, 0 being the program's name; empty outside 0 to
/// ParamCount.
std::string_view ParamStr(std::int32_t Index) noexcept;
