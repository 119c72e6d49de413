// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// Sees each WriteFile of a debugged child through a breakpoint at its entry, and fails or shortens
// the calls that a fault names by returning from them at once with the result wanted.
//
// Kernel32 lies at the same address in every process of a session, so the launcher's own address
// of WriteFile is the child's. A hit is recorded (handle, bytes); a call that runs goes on with
// the original byte back in place for one single step, after which the breakpoint is planted again.
#include "write_watch.h"
#include "last_error.h"

#include <map>

namespace {

constexpr unsigned char Int3 = 0xCC;
constexpr DWORD TrapFlag = 0x100;
// Where a thread's last error lives in its 64-bit thread environment block.
constexpr std::uintptr_t LastErrorOffset = 0x68;
// More than any hand-over of the program; a larger request is recorded cut to this size.
constexpr std::size_t MaxRecordedBytes = 1 << 20;

struct Thread {
  HANDLE handle = nullptr;
  std::uintptr_t environment = 0;  // its thread environment block
};

class Watch {
public:
  Watch(const PROCESS_INFORMATION& Child, const std::vector<WriteFault>& Faults)
      : child_(Child), faults_(Faults) {
    target_ = reinterpret_cast<std::uintptr_t>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "WriteFile"));
  }

  WatchResult Run(ULONGLONG DeadlineTick) {
    if (target_ == 0) return Fail(LastError("GetProcAddress(WriteFile)"));
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      if (now >= DeadlineTick) return Fail("the child did not end in time");
      DEBUG_EVENT event{};
      if (!WaitForDebugEvent(&event, static_cast<DWORD>(DeadlineTick - now))) {
        if (GetLastError() == ERROR_SEM_TIMEOUT) continue;
        return Fail(LastError("WaitForDebugEvent"));
      }
      DWORD continuation = DBG_CONTINUE;
      switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
          if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
          threads_[event.dwThreadId] = {
              event.u.CreateProcessInfo.hThread,
              reinterpret_cast<std::uintptr_t>(event.u.CreateProcessInfo.lpThreadLocalBase)};
          break;
        case CREATE_THREAD_DEBUG_EVENT:
          threads_[event.dwThreadId] = {
              event.u.CreateThread.hThread,
              reinterpret_cast<std::uintptr_t>(event.u.CreateThread.lpThreadLocalBase)};
          break;
        case EXIT_THREAD_DEBUG_EVENT:
          threads_.erase(event.dwThreadId);
          break;
        case LOAD_DLL_DEBUG_EVENT:
          if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
          break;
        case EXCEPTION_DEBUG_EVENT:
          continuation = OnException(event);
          if (!error_.empty()) return Fail(error_);
          break;
        case EXIT_PROCESS_DEBUG_EVENT:
          result_.exit_code = event.u.ExitProcess.dwExitCode;
          ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
          result_.ok = true;
          return result_;
        default:
          break;
      }
      if (!ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continuation))
        return Fail(LastError("ContinueDebugEvent"));
    }
  }

private:
  WatchResult Fail(std::string Why) {
    TerminateProcess(child_.hProcess, 0xDEAD);
    result_.ok = false;
    result_.error = std::move(Why);
    return result_;
  }

  DWORD OnException(const DEBUG_EVENT& Event) {
    const EXCEPTION_RECORD& record = Event.u.Exception.ExceptionRecord;
    const auto address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    if (record.ExceptionCode == EXCEPTION_BREAKPOINT && planted_ && address == target_)
      return OnWriteFile(Event.dwThreadId);
    if (record.ExceptionCode == EXCEPTION_BREAKPOINT && returning_ && address == return_address_)
      return OnReturn(Event.dwThreadId);
    if (record.ExceptionCode == EXCEPTION_BREAKPOINT && !started_) {
      // The loader's own breakpoint: every DLL the child imports is in place now.
      started_ = true;
      if (!Read(target_, &original_, 1)) {
        error_ = LastError("reading WriteFile's first byte");
      } else if (!Plant()) {
        error_ = LastError("planting the breakpoint");
      }
      return DBG_CONTINUE;
    }
    if (record.ExceptionCode == EXCEPTION_SINGLE_STEP && stepping_) {
      stepping_ = false;
      if (!Plant()) error_ = LastError("planting the breakpoint again");
      return DBG_CONTINUE;
    }
    // Everything else is the child's own (a C++ exception, say): its handlers see it as usual.
    return DBG_EXCEPTION_NOT_HANDLED;
  }

  DWORD OnWriteFile(DWORD ThreadId) {
    const auto thread = threads_.find(ThreadId);
    if (thread == threads_.end()) {
      error_ = "a WriteFile call on a thread never announced";
      return DBG_CONTINUE;
    }
    CONTEXT context{};
    context.ContextFlags = CONTEXT_FULL;
    if (!GetThreadContext(thread->second.handle, &context)) {
      error_ = LastError("GetThreadContext");
      return DBG_CONTINUE;
    }
    // Arguments in RCX (handle), RDX (buffer), R8 (count), R9 (where the count written goes).
    WriteRecord call;
    const std::size_t asked = static_cast<DWORD>(context.R8);
    call.bytes.resize(asked < MaxRecordedBytes ? asked : MaxRecordedBytes);
    if (!call.bytes.empty() && !Read(context.Rdx, call.bytes.data(), call.bytes.size())) {
      error_ = LastError("reading the bytes of a WriteFile call");
      return DBG_CONTINUE;
    }
    const std::uint32_t number = static_cast<std::uint32_t>(result_.writes.size()) + 1;
    const WriteFault* fault = FaultFor(number);
    if (fault == nullptr) {
      // Run the call itself: the original byte for one instruction, then the breakpoint again;
      // a breakpoint where it returns shows what the system answered.
      if (!Read(context.Rsp, &return_address_, sizeof return_address_) ||
          !Read(return_address_, &original_at_return_, 1) || !Write(return_address_, &Int3, 1) ||
          !Write(target_, &original_, 1)) {
        error_ = LastError("lifting the breakpoint");
        return DBG_CONTINUE;
      }
      returning_ = true;
      count_address_ = context.R9;
      context.Rip = target_;
      context.EFlags |= TrapFlag;
      stepping_ = true;
    } else {
      const bool is_short = fault->kind == WriteFault::Kind::Short;
      const DWORD told = is_short ? fault->value : 0;
      std::uint64_t return_address = 0;
      if ((context.R9 != 0 && !Write(context.R9, &told, sizeof told)) ||
          (!is_short && !Write(thread->second.environment + LastErrorOffset, &fault->value,
                               sizeof fault->value)) ||
          !Read(context.Rsp, &return_address, sizeof return_address)) {
        error_ = LastError("answering a WriteFile call for the child");
        return DBG_CONTINUE;
      }
      context.Rax = is_short ? 1 : 0;
      context.Rip = return_address;
      context.Rsp += sizeof return_address;
      call.outcome = (is_short ? "short " : "failed ") + std::to_string(fault->value);
    }
    if (!SetThreadContext(thread->second.handle, &context)) {
      error_ = LastError("SetThreadContext");
      return DBG_CONTINUE;
    }
    result_.writes.push_back(std::move(call));
    return DBG_CONTINUE;
  }

  // The call that ran has returned: its result, the count written and the error it left.
  DWORD OnReturn(DWORD ThreadId) {
    returning_ = false;
    const auto thread = threads_.find(ThreadId);
    CONTEXT context{};
    context.ContextFlags = CONTEXT_FULL;
    DWORD written = 0;
    DWORD error = 0;
    if (thread == threads_.end() || !GetThreadContext(thread->second.handle, &context) ||
        (count_address_ != 0 && !Read(count_address_, &written, sizeof written)) ||
        !Read(thread->second.environment + LastErrorOffset, &error, sizeof error) ||
        !Write(return_address_, &original_at_return_, 1)) {
      error_ = LastError("reading what a WriteFile call returned");
      return DBG_CONTINUE;
    }
    context.Rip = return_address_;
    if (!SetThreadContext(thread->second.handle, &context)) {
      error_ = LastError("SetThreadContext");
      return DBG_CONTINUE;
    }
    result_.writes.back().outcome = static_cast<std::uint32_t>(context.Rax) != 0
                                        ? "ok " + std::to_string(written)
                                        : "error " + std::to_string(error);
    return DBG_CONTINUE;
  }

  const WriteFault* FaultFor(std::uint32_t Number) const {
    for (const WriteFault& fault : faults_) {
      if (fault.call == Number ||
          (fault.kind == WriteFault::Kind::FailFromHere && Number >= fault.call))
        return &fault;
    }
    return nullptr;
  }

  bool Plant() {
    planted_ = Write(target_, &Int3, 1);
    return planted_;
  }

  bool Read(std::uintptr_t Address, void* Into, std::size_t Size) const {
    SIZE_T done = 0;
    return ReadProcessMemory(child_.hProcess, reinterpret_cast<const void*>(Address), Into, Size,
                             &done) &&
           done == Size;
  }

  bool Write(std::uintptr_t Address, const void* From, std::size_t Size) const {
    SIZE_T done = 0;
    const bool ok =
        WriteProcessMemory(child_.hProcess, reinterpret_cast<void*>(Address), From, Size, &done) &&
        done == Size;
    FlushInstructionCache(child_.hProcess, reinterpret_cast<void*>(Address), Size);
    return ok;
  }

  const PROCESS_INFORMATION& child_;
  const std::vector<WriteFault>& faults_;
  std::uintptr_t target_ = 0;
  unsigned char original_ = 0;
  bool started_ = false;
  bool planted_ = false;
  bool stepping_ = false;
  bool returning_ = false;
  std::uint64_t return_address_ = 0;
  unsigned char original_at_return_ = 0;
  std::uint64_t count_address_ = 0;
  std::string error_;
  std::map<DWORD, Thread> threads_;
  WatchResult result_;
};

}  // namespace

WatchResult WatchWrites(const PROCESS_INFORMATION& Child, const std::vector<WriteFault>& Faults,
                        ULONGLONG DeadlineTick) {
  return Watch(Child, Faults).Run(DeadlineTick);
}
