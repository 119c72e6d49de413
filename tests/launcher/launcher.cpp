// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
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
//   fake-start end-host | ERROR\n   (tests of the harness only) instead of starting anything, does
//                                   what Wine does when it cannot start a process: the host process
//                                   ends at once with status 1 and no answer, or the answer is that
//                                   CreateProcessA failed with ERROR
//   fake-start end-host-after-start | end-host-after-answer\n
//                                   (tests of the harness only) starts the child, then the host
//                                   process ends with status 1 right after "started PID", or after
//                                   the whole answer: ends that are never Wine's failed starts
//   end\n
// The answer, with the same fields of bytes:
//   started PID\n                   written and flushed as soon as CreateProcessA has returned:
//                                   the child exists, and whatever it does now is its own
//   exit CODE\n                     GetExitCodeProcess, as an unsigned decimal
//   output LENGTH\n BYTES\n         what reached the standard output: the bytes of a pipe or file,
//                                   the screen text of a console (see ScreenText), nothing else
//   stderr LENGTH\n BYTES\n         what reached the child's standard error, a pipe of its own
//   write OUTCOME LENGTH\n BYTES\n  one per WriteFile call, in order, with the bytes it was asked to
//                                   write: ok COUNT | error ERROR (the system's answer) |
//                                   failed ERROR | short COUNT (a fault's answer)
//   end\n
// clang-format on
// A request that cannot be carried out is answered "error REASON\n" instead (after "started PID\n"
// when the child had started), with status 2. The launcher writes nothing to its own standard
// error: what arrives there is Wine's and the loader's, since every process that Wine starts from
// here shares the launcher's Unix standard error, whatever Windows handle it is given.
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
constexpr DWORD ReaderEndMilliseconds = 1000;  // a pipe whose writers are all gone ends at once
constexpr UINT HostEnded = 1;  // the status of a host process that Wine could not start

// The launcher's own standard handles, taken before any console is attached.
HANDLE In = nullptr;
HANDLE Out = nullptr;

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
  enum class HostEnd { Never, BeforeStart, AfterStart, AfterAnswer } fake_host_end = HostEnd::Never;
  DWORD fake_start_error = 0;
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
    } else if (key == "fake-start") {
      std::string kind;
      in >> kind;
      using HostEnd = Request::HostEnd;
      Into->fake_host_end = kind == "end-host"                ? HostEnd::BeforeStart
                            : kind == "end-host-after-start"  ? HostEnd::AfterStart
                            : kind == "end-host-after-answer" ? HostEnd::AfterAnswer
                                                              : HostEnd::Never;
      ok = Into->fake_host_end != HostEnd::Never ||
           (std::istringstream(kind) >> Into->fake_start_error && Into->fake_start_error != 0);
    } else {
      ok = false;
    }
    if (!ok) return "cannot read the request line \"" + words + "\"";
  }
  return "the request does not end with \"end\"";
}

// Reads a pipe on a thread of its own, so that the child never waits on a full pipe.
class PipeReader {
public:
  PipeReader() = default;
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() {
    if (thread_ == nullptr) return;
    // The launch has closed or ended every writer before this, so the thread is about to end.
    WaitForSingleObject(thread_, ReaderEndMilliseconds);
    CloseHandle(thread_);
  }

  /// Reads ReadEnd, which it owns from now on, till its writers have gone or Limit bytes came;
  /// gives the reason it cannot, or "".
  std::string Start(HANDLE ReadEnd, std::size_t Limit = SIZE_MAX) {
    pipe_ = ReadEnd;
    limit_ = Limit;
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    if (thread_ != nullptr) return "";
    CloseHandle(pipe_);
    return LastError("CreateThread");
  }

  /// Whether the pipe ended within Milliseconds; then Received() is all that came.
  bool Finish(DWORD Milliseconds) const {
    return WaitForSingleObject(thread_, Milliseconds) == WAIT_OBJECT_0;
  }
  const std::string& Received() const { return received_; }
  bool Reading() const { return thread_ != nullptr; }

private:
  static DWORD WINAPI Run(void* Self) {
    auto* reader = static_cast<PipeReader*>(Self);
    char piece[4096];
    while (reader->received_.size() < reader->limit_) {
      const std::size_t room = reader->limit_ - reader->received_.size();
      DWORD read = 0;
      if (!ReadFile(reader->pipe_, piece,
                    static_cast<DWORD>(room < sizeof piece ? room : sizeof piece), &read,
                    nullptr) ||
          read == 0)
        break;
      reader->received_.append(piece, read);
    }
    CloseHandle(reader->pipe_);
    return 0;
  }

  HANDLE pipe_ = nullptr;
  HANDLE thread_ = nullptr;
  std::size_t limit_ = SIZE_MAX;
  std::string received_;
};

// A new pipe whose write end the child inherits (into *WriteEnd) and whose read end Reader reads;
// gives the reason it cannot, or "". Size is the pipe's buffer (0: the system's choice).
std::string ReadPipe(PipeReader* Reader, HANDLE* WriteEnd, DWORD Size = 0,
                     std::size_t Limit = SIZE_MAX) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read_end = nullptr;
  if (!CreatePipe(&read_end, WriteEnd, &inheritable, Size)) return LastError("CreatePipe");
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  return Reader->Start(read_end, Limit);
}

class Launch {
public:
  explicit Launch(Request Asked) : request_(std::move(Asked)) {}

  // The pipe readers, destroyed after this, see their writers gone: both ends closed here.
  ~Launch() {
    for (HANDLE handle : {child_output_, child_error_, file_, child_.hThread})
      if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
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
    if (request_.fake_host_end == Request::HostEnd::BeforeStart) ExitProcess(HostEnded);
    std::string why = PrepareOutput();
    if (why.empty()) why = ReadPipe(&error_reader_, &child_error_);
    if (!why.empty()) return Refuse(why);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = child_output_;
    startup.hStdError = child_error_;
    std::string command_line = request_.command_line;
    if (request_.fake_start_error != 0) {  // a test of the harness
      SetLastError(request_.fake_start_error);
      return Refuse(LastError("CreateProcessA"));
    }
    if (!CreateProcessA(request_.program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr, &startup, &child_))
      return Refuse(LastError("CreateProcessA"));
    // The evidence that Wine did start the child, out before anything else can go wrong.
    if (!WriteAll(Out, "started " + std::to_string(child_.dwProcessId) + "\n"))
      return LauncherFailed;
    if (request_.fake_host_end == Request::HostEnd::AfterStart) ExitProcess(HostEnded);
    // Only the child holds the write ends now, so a pipe reader sees the end when the child ends.
    CloseHandle(child_error_);
    child_error_ = nullptr;
    if (output_reader_.Reading()) {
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
    if (why.empty() && !error_reader_.Finish(Remaining()))
      why = "the child's standard error did not end with it";
    if (!why.empty()) return Refuse(why);
    std::string answer = "exit " + std::to_string(code) + "\noutput " + Field(received) +
                         "stderr " + Field(error_reader_.Received());
    for (const WriteRecord& call : watched.writes)
      answer += "write " + call.outcome + " " + Field(call.bytes);
    answer += "end\n";
    if (!WriteAll(Out, answer)) return LauncherFailed;
    return request_.fake_host_end == Request::HostEnd::AfterAnswer ? static_cast<int>(HostEnded)
                                                                   : 0;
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
      case Output::PipeReader:
        // A reader that stops early is seen only if the pipe holds next to nothing itself.
        return request_.output == Output::Pipe
                   ? ReadPipe(&output_reader_, &child_output_)
                   : ReadPipe(&output_reader_, &child_output_, 1, request_.reader_takes);
      case Output::ClosedPipe: {
        HANDLE read_end = nullptr;
        if (!CreatePipe(&read_end, &child_output_, &inheritable, 0)) return LastError("CreatePipe");
        CloseHandle(read_end);
        return "";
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
        if (!output_reader_.Finish(Remaining())) return "the pipe did not end with the child";
        *Received = output_reader_.Received();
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
  PipeReader output_reader_;
  PipeReader error_reader_;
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
  const std::string mode = ArgC > 1 ? ArgV[1] : "";
  if (mode == "hold-console") return HoldConsole(HolderLifeMilliseconds);
  if (mode == "hold") return Hold();
  if (!mode.empty()) return Refuse("unknown mode \"" + mode + "\"");
  Request request;
  const std::string why = Parse(ReadAll(In), &request);
  if (!why.empty()) return Refuse(why);
  return Launch(std::move(request)).Run();
}
