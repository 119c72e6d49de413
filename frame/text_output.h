// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// Buffered standard output: when text is handed to the system, and what a failed hand-over does.
#pragma once

#include "os.h"

#include <cstddef>
#include <string_view>

/// A text stream on standard output with a fixed buffer. It never loops over a partial write and
/// never retries: a hand-over that fails discards its text and is recorded, and InOutCheck turns
/// the record into the exception that the program reports.
class TTextOutput {
public:
  static constexpr std::size_t BufferSize = 256;
  /// Every line end, on every system.
  static constexpr std::string_view LineEnd = "\r\n";

  /// Binds the stream to a standard output of the given kind, with an empty buffer and no failure
  /// recorded.
  void Bind(os::OutputKind Kind) noexcept;

  /// Collects Text byte for byte. Whenever a piece does not fit in the rest of the buffer, the
  /// buffer is filled, handed over, and collection goes on with what is left of the piece.
  void Write(std::string_view Text) noexcept;

  /// Collects a line end; on a character device the buffer is then handed over.
  void WriteLineEnd() noexcept;

  /// Clears the recorded failure and tells whether there was one.
  bool TakeFailure() noexcept;

  /// The hand-over at process end. False only when a usable standard output failed to take what
  /// was left; with nothing left, or with no usable standard output, there is nothing to fail.
  bool FlushAtEnd() noexcept;

private:
  void HandOverBuffer() noexcept;

  os::OutputKind FKind = os::OutputKind::None;
  bool FFailed = false;
  std::size_t FUsed = 0;
  char FBuffer[BufferSize] = {};
};

/// The process's standard output, bound at start-up.
extern TTextOutput Output;

/// The output check that follows every write: a recorded failure is cleared and raised as
/// EInOutError "Disk Full", whatever the system's reason. Raised at the address of its caller.
void InOutCheck();

/// Writes Text and then a line end, each followed by the output check. Always inlined, so that
/// each check is a call of its own in the caller and a report's address tells which write failed.
[[gnu::always_inline]] inline void WriteLn(std::string_view Text) {
  Output.Write(Text);
  InOutCheck();
  Output.WriteLineEnd();
  InOutCheck();
}
