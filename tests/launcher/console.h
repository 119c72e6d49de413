// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// A console that the launcher can hand to a child and read back: one kept by a holder process.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

/// Starts ExecutablePath with the argument "hold-console", without a window, as the holder of a
/// new console; gives its process (nullptr and Error set on failure).
HANDLE StartConsoleHolder(const std::string& ExecutablePath, DWORD* ProcessId, std::string* Error);

/// What a holder does: keeps its console alive until it is killed, or until HoldMilliseconds pass.
int HoldConsole(DWORD HoldMilliseconds);

/// Leaves the launcher's own console, if any, and attaches it to the holder's; retries until the
/// holder has its console or DeadlineTick (a GetTickCount64 value) passes.
bool AttachToHolder(DWORD HolderId, ULONGLONG DeadlineTick, std::string* Error);

/// A new screen buffer of the attached console, inheritable, writable or not; large enough that
/// no line of the program wraps.
HANDLE NewScreenBuffer(bool Writable, std::string* Error);

/// The text on Screen up to its cursor: one line per row, trailing blanks dropped, each row ended
/// by a line feed (a console keeps no line ends: carriage return and line feed both become a row).
std::string ScreenText(HANDLE Screen);
