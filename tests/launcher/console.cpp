// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// A console that the launcher can hand to a child and read back: one kept by a holder process.
//
// Without a display no console gets a window; a process started with CREATE_NO_WINDOW still gets
// one, and any other process can attach to it and read its screen.
#include "console.h"
#include "last_error.h"

namespace {

constexpr SHORT ScreenColumns = 320;  // wider than any report line (255 bytes)
constexpr SHORT ScreenRows = 200;
constexpr DWORD AttachRetryMilliseconds = 10;

}  // namespace

HANDLE StartConsoleHolder(const std::string& ExecutablePath, DWORD* ProcessId, std::string* Error) {
  std::string command = "\"" + ExecutablePath + "\" hold-console";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder{};
  if (!CreateProcessA(ExecutablePath.c_str(), command.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &holder)) {
    *Error = LastError("starting the console holder");
    return nullptr;
  }
  CloseHandle(holder.hThread);
  *ProcessId = holder.dwProcessId;
  return holder.hProcess;
}

int HoldConsole(DWORD HoldMilliseconds) {
  Sleep(HoldMilliseconds);
  return 0;
}

bool AttachToHolder(DWORD HolderId, ULONGLONG DeadlineTick, std::string* Error) {
  FreeConsole();
  // The holder has no console until its start-up has made one: AttachConsole fails till then.
  while (!AttachConsole(HolderId)) {
    if (GetTickCount64() >= DeadlineTick) {
      *Error = LastError("attaching to the holder's console");
      return false;
    }
    Sleep(AttachRetryMilliseconds);
  }
  return true;
}

HANDLE NewScreenBuffer(bool Writable, std::string* Error) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const DWORD access = Writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  HANDLE screen = CreateConsoleScreenBuffer(access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            &inheritable, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen == INVALID_HANDLE_VALUE) {
    *Error = LastError("CreateConsoleScreenBuffer");
    return nullptr;
  }
  // A buffer that cannot be written cannot be resized either; nothing reaches it anyway.
  if (Writable && !SetConsoleScreenBufferSize(screen, COORD{ScreenColumns, ScreenRows})) {
    *Error = LastError("SetConsoleScreenBufferSize");
    CloseHandle(screen);
    return nullptr;
  }
  return screen;
}

std::string ScreenText(HANDLE Screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(Screen, &info)) return {};
  const SHORT last = info.dwCursorPosition.X > 0 ? info.dwCursorPosition.Y
                                                 : static_cast<SHORT>(info.dwCursorPosition.Y - 1);
  std::string text;
  std::string row(static_cast<std::size_t>(info.dwSize.X), ' ');
  for (SHORT y = 0; y <= last; ++y) {
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterA(Screen, row.data(), static_cast<DWORD>(row.size()),
                                     COORD{0, y}, &read))
      read = 0;
    std::string line = row.substr(0, read);
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  return text;
}
