// SPDX-License-Identifier: MIT
// Test launcher: starts one Windows program with a chosen standard output, sees each WriteFile it
// makes (and fails or shortens chosen ones), and answers with everything the child did.
//
// launcher.exe             reads one request on standard input, answers on standard output
// launcher.exe hold        starts a console holder, writes "holder PID\n", and keeps it until its
//                          own standard input ends; requests then name that PID
// launcher.exe hold-console  is the holder itself
//
// A request is lines of words; a field of bytes is its length in decimal, a line feed, the bytes
// and a line feed:
// clang-format off
//   program LENGTH\n BYTES\n        the child's path
//   command-line LENGTH\n BYTES\n   the whole command line, already quoted, given to CreateProcessA
//   stdout KIND [N]\n               none | console | read-only-console | null | pipe | closed-pipe |
//                                   pipe-reader N (takes N bytes, then closes) | file |
//                                   read-only-file
//   holder PID\n                    (optional) the holder whose console to attach to; else one of
//                                   the launcher's own
//   fail K ERROR\n                  (any number) WriteFile call K fails with ERROR and does nothing
//   fail-from K ERROR\n             every call from the K-th on fails so
//   short K COUNT\n                 call K does nothing but says it wrote COUNT bytes
//   timeout MILLISECONDS\n          (optional) the most the whole run may take; 30,000 by default
//   end\n
// The answer, with the same fields of bytes:
//   exit CODE\n                     GetExitCodeProcess, as an unsigned decimal
//   output LENGTH\n BYTES\n         what reached the standard output: the bytes of a pipe or file,
//                                   the screen text of a console (see ScreenText), nothing else
//   write OUTCOME LENGTH\n BYTES\n  one per WriteFile call, in order, with the bytes it was asked to
//                                   write: ok COUNT | error ERROR (the system's answer) |
//                                   failed ERROR | short COUNT (a fault's answer)
//   end\n
// clang-format on
// A request that cannot be carried out is answered "error REASON\n" instead, with status 2; the
// launcher writes nothing to its standard error, which the child shares.
#include "console.h"
#include "last_error.h"
#include "write_watch.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int LauncherFailed = 2;
constexpr DWORD DefaultTimeoutMilliseconds = 30'000;
constexpr DWORD HolderLifeMilliseconds = 30 * 60 * 1000;  // a holder nobody kills ends by itself

// The launcher's own standard handles, taken before any console is attached.
HANDLE In = nullptr;
HANDLE Out = nullptr;
HANDLE Err = nullptr;

bool WriteAll(HANDLE To, const std::string& Bytes) {
  std::size_t done = 0;
  while (done < Bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(To, Bytes.data() + done, static_cast<DWORD>(Bytes.size() - done), &written,
                   nullptr) ||
        written == 0)
      return false;
    done += written;
  }
  return true;
}

std::string ReadAll(HANDLE From) {
  std::string bytes;
  char piece[65536];
  DWORD read = 0;
  while (ReadFile(From, piece, sizeof piece, &read, nullptr) && read > 0) bytes.append(piece, read);
  return bytes;
}

int Refuse(const std::string& Reason) {
  WriteAll(Out, "error " + Reason + "\n");
  return LauncherFailed;
}

std::string Field(const std::string& Bytes) {
  return std::to_string(Bytes.size()) + "\n" + Bytes + "\n";
}

enum class Output {
  None,
  Console,
  ReadOnlyConsole,
  Null,
  Pipe,
  ClosedPipe,
  PipeReader,
  File,
  ReadOnlyFile
};

struct Request {
  std::string program;
  std::string command_line;
  Output output = Output::Pipe;
  std::size_t reader_takes = 0;
  DWORD holder = 0;
  std::vector<WriteFault> faults;
  DWORD timeout = DefaultTimeoutMilliseconds;
};

// Parses the request; gives the reason it is not one, or "".
std::string Parse(const std::string& Text, Request* Into) {
  std::size_t at = 0;
  auto line = [&](std::string* Words) {
    const std::size_t end = Text.find('\n', at);
    if (end == std::string::npos) return false;
    *Words = Text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  auto bytes = [&](std::istringstream& Words, std::string* Value) {
    std::size_t size = 0;
    if (!(Words >> size) || at + size + 1 > Text.size() || Text[at + size] != '\n') return false;
    *Value = Text.substr(at, size);
    at += size + 1;
    return true;
  };
  std::string words;
  while (line(&words)) {
    std::istringstream in(words);
    std::string key;
    in >> key;
    bool ok = true;
    if (key == "end") {
      return Into->program.empty() ? "the request names no program" : "";
    } else if (key == "program") {
      ok = bytes(in, &Into->program);
    } else if (key == "command-line") {
      ok = bytes(in, &Into->command_line);
    } else if (key == "stdout") {
      std::string kind;
      in >> kind;
      static const std::pair<const char*, Output> kinds[] = {
          {"none", Output::None},
          {"console", Output::Console},
          {"read-only-console", Output::ReadOnlyConsole},
          {"null", Output::Null},
          {"pipe", Output::Pipe},
          {"closed-pipe", Output::ClosedPipe},
          {"pipe-reader", Output::PipeReader},
          {"file", Output::File},
          {"read-only-file", Output::ReadOnlyFile}};
      ok = false;
      for (const auto& [name, output] : kinds) {
        if (kind == name) {
          Into->output = output;
          ok = output != Output::PipeReader || static_cast<bool>(in >> Into->reader_takes);
        }
      }
    } else if (key == "holder") {
      ok = static_cast<bool>(in >> Into->holder);
    } else if (key == "fail" || key == "fail-from" || key == "short") {
      WriteFault fault;
      fault.kind = key == "fail"        ? WriteFault::Kind::Fail
                   : key == "fail-from" ? WriteFault::Kind::FailFromHere
                                        : WriteFault::Kind::Short;
      ok = (in >> fault.call >> fault.value) && fault.call > 0;
      Into->faults.push_back(fault);
    } else if (key == "timeout") {
      ok = static_cast<bool>(in >> Into->timeout);
    } else {
      ok = false;
    }
    if (!ok) return "cannot read the request line \"" + words + "\"";
  }
  return "the request does not end with \"end\"";
}

// Reads a pipe on a thread of its own, so that the child never waits on a full pipe.
struct PipeReader {
  HANDLE pipe = nullptr;
  std::size_t limit = SIZE_MAX;  // closes the pipe after this many bytes
  std::string received;

  static DWORD WINAPI Run(void* Self) {
    auto* reader = static_cast<PipeReader*>(Self);
    char piece[4096];
    while (reader->received.size() < reader->limit) {
      const std::size_t room = reader->limit - reader->received.size();
      DWORD read = 0;
      if (!ReadFile(reader->pipe, piece,
                    static_cast<DWORD>(room < sizeof piece ? room : sizeof piece), &read,
                    nullptr) ||
          read == 0)
        break;
      reader->received.append(piece, read);
    }
    CloseHandle(reader->pipe);
    reader->pipe = nullptr;
    return 0;
  }
};

class Launch {
public:
  explicit Launch(Request Asked) : request_(std::move(Asked)) {}

  ~Launch() {
    for (HANDLE handle : {child_output_, child_error_, file_, child_.hThread})
      if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    // A reader thread owns its end of the pipe, and closes it itself.
    if (reader_thread_ != nullptr) {
      CloseHandle(reader_thread_);
    } else if (reader_.pipe != nullptr) {
      CloseHandle(reader_.pipe);
    }
    if (child_.hProcess != nullptr) {
      TerminateProcess(child_.hProcess, 0xDEAD);
      CloseHandle(child_.hProcess);
    }
    if (own_holder_ != nullptr) {
      TerminateProcess(own_holder_, 0);
      CloseHandle(own_holder_);
    }
    if (!file_path_.empty()) DeleteFileA(file_path_.c_str());
  }

  int Run() {
    deadline_ = GetTickCount64() + request_.timeout;
    std::string why = PrepareOutput();
    if (!why.empty()) return Refuse(why);
    if (!DuplicateHandle(GetCurrentProcess(), Err, GetCurrentProcess(), &child_error_, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
      child_error_ = nullptr;  // no standard error to share: the child gets none either
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = child_output_;
    startup.hStdError = child_error_;
    std::string command_line = request_.command_line;
    if (!CreateProcessA(request_.program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr, &startup, &child_))
      return Refuse(LastError("CreateProcessA"));
    // Only the child holds the write end now, so a pipe reader sees the end when the child ends.
    if (reader_thread_ != nullptr) {
      CloseHandle(child_output_);
      child_output_ = nullptr;
    }
    const WatchResult watched = WatchWrites(child_, request_.faults, deadline_);
    if (!watched.ok) return Refuse(watched.error);
    DWORD code = 0;
    const DWORD waited = WaitForSingleObject(child_.hProcess, Remaining());
    if (waited == WAIT_TIMEOUT) return Refuse("the child did not end in time");
    if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(child_.hProcess, &code))
      return Refuse(LastError("waiting for the child's exit code"));
    std::string received;
    why = CollectOutput(&received);
    if (!why.empty()) return Refuse(why);
    std::string answer = "exit " + std::to_string(code) + "\noutput " + Field(received);
    for (const WriteRecord& call : watched.writes)
      answer += "write " + call.outcome + " " + Field(call.bytes);
    answer += "end\n";
    return WriteAll(Out, answer) ? 0 : LauncherFailed;
  }

private:
  DWORD Remaining() const {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline_ ? 0 : static_cast<DWORD>(deadline_ - now);
  }

  std::string PrepareOutput() {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    std::string why;
    switch (request_.output) {
      case Output::None:
        return "";
      case Output::Console:
      case Output::ReadOnlyConsole: {
        DWORD holder = request_.holder;
        if (holder == 0) {
          char path[MAX_PATH];
          const DWORD size = GetModuleFileNameA(nullptr, path, sizeof path);
          if (size == 0 || size == sizeof path) return LastError("GetModuleFileNameA");
          own_holder_ = StartConsoleHolder(std::string(path, size), &holder, &why);
          if (own_holder_ == nullptr) return why;
        }
        if (!AttachToHolder(holder, deadline_, &why)) return why;
        child_output_ = NewScreenBuffer(request_.output == Output::Console, &why);
        return child_output_ == nullptr ? why : "";
      }
      case Output::Null:
        child_output_ = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, OPEN_EXISTING, 0, nullptr);
        return child_output_ == INVALID_HANDLE_VALUE ? LastError("opening NUL") : "";
      case Output::Pipe:
      case Output::ClosedPipe:
      case Output::PipeReader: {
        HANDLE read_end = nullptr;
        // A reader that stops early is seen only if the pipe holds next to nothing itself.
        const DWORD size = request_.output == Output::PipeReader ? 1 : 0;
        if (!CreatePipe(&read_end, &child_output_, &inheritable, size))
          return LastError("CreatePipe");
        SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
        if (request_.output == Output::ClosedPipe) {
          CloseHandle(read_end);
          return "";
        }
        reader_.pipe = read_end;
        if (request_.output == Output::PipeReader) reader_.limit = request_.reader_takes;
        reader_thread_ = CreateThread(nullptr, 0, PipeReader::Run, &reader_, 0, nullptr);
        return reader_thread_ == nullptr ? LastError("CreateThread") : "";
      }
      case Output::File:
      case Output::ReadOnlyFile: {
        char folder[MAX_PATH];
        char path[MAX_PATH];
        if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "klo", 0, path))
          return LastError("making a temporary file");
        file_path_ = path;
        const bool writable = request_.output == Output::File;
        file_ = CreateFileA(path, writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) {
          file_ = nullptr;
          return LastError("opening the temporary file");
        }
        if (!DuplicateHandle(GetCurrentProcess(), file_, GetCurrentProcess(), &child_output_, 0,
                             TRUE, DUPLICATE_SAME_ACCESS))
          return LastError("DuplicateHandle");
        return "";
      }
    }
    return "unknown standard output";
  }

  std::string CollectOutput(std::string* Received) {
    switch (request_.output) {
      case Output::Console:
        *Received = ScreenText(child_output_);
        return "";
      case Output::Pipe:
      case Output::PipeReader:
        if (WaitForSingleObject(reader_thread_, Remaining()) != WAIT_OBJECT_0)
          return "the pipe did not end with the child";
        *Received = reader_.received;
        return "";
      case Output::File:
        if (SetFilePointer(file_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
          return LastError("SetFilePointer");
        *Received = ReadAll(file_);
        return "";
      default:
        return "";
    }
  }

  Request request_;
  ULONGLONG deadline_ = 0;
  HANDLE child_output_ = nullptr;
  HANDLE child_error_ = nullptr;
  HANDLE file_ = nullptr;
  HANDLE own_holder_ = nullptr;
  std::string file_path_;
  PipeReader reader_;
  HANDLE reader_thread_ = nullptr;
  PROCESS_INFORMATION child_{};
};

// Keeps one holder for many requests: its process id goes out, and it lives until input ends.
int Hold() {
  char path[MAX_PATH];
  const DWORD size = GetModuleFileNameA(nullptr, path, sizeof path);
  if (size == 0 || size == sizeof path) return Refuse(LastError("GetModuleFileNameA"));
  DWORD id = 0;
  std::string why;
  HANDLE holder = StartConsoleHolder(std::string(path, size), &id, &why);
  if (holder == nullptr) return Refuse(why);
  const bool told = WriteAll(Out, "holder " + std::to_string(id) + "\n");
  if (told) ReadAll(In);
  TerminateProcess(holder, 0);
  CloseHandle(holder);
  return told ? 0 : LauncherFailed;
}

}  // namespace

int main(int ArgC, char** ArgV) {
  In = GetStdHandle(STD_INPUT_HANDLE);
  Out = GetStdHandle(STD_OUTPUT_HANDLE);
  Err = GetStdHandle(STD_ERROR_HANDLE);
  const std::string mode = ArgC > 1 ? ArgV[1] : "";
  if (mode == "hold-console") return HoldConsole(HolderLifeMilliseconds);
  if (mode == "hold") return Hold();
  if (!mode.empty()) return Refuse("unknown mode \"" + mode + "\"");
  Request request;
  const std::string why = Parse(ReadAll(In), &request);
  if (!why.empty()) return Refuse(why);
  return Launch(std::move(request)).Run();
}
