// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// Buffered standard output.
#include "text_output.h"

#include "exceptions.h"
#include "resource_strings.h"

#include <algorithm>
#include <cstring>

TTextOutput Output;

void TTextOutput::Bind(os::OutputKind Kind) noexcept {
  FKind = Kind;
  FFailed = false;
  FUsed = 0;
}

void TTextOutput::Write(std::string_view Text) noexcept {
  while (!Text.empty()) {
    const std::size_t piece = std::min(Text.size(), BufferSize - FUsed);
    std::memcpy(FBuffer + FUsed, Text.data(), piece);
    FUsed += piece;
    Text.remove_prefix(piece);
    // A buffer filled exactly waits: it is handed over only when more text must follow it.
    if (!Text.empty()) HandOverBuffer();
  }
}

void TTextOutput::WriteLineEnd() noexcept {
  Write(LineEnd);
  if (FKind == os::OutputKind::Device) HandOverBuffer();
}

bool TTextOutput::TakeFailure() noexcept {
  const bool failed = FFailed;
  FFailed = false;
  return failed;
}

bool TTextOutput::FlushAtEnd() noexcept {
  if (FUsed == 0) return true;
  FFailed = false;
  HandOverBuffer();
  return !FFailed;
}

void TTextOutput::HandOverBuffer() noexcept {
  // With no usable standard output nothing was asked for: the text is dropped, not failed.
  if (FKind != os::OutputKind::None && !os::HandOver(FBuffer, FUsed)) FFailed = true;
  FUsed = 0;
}

[[gnu::noinline]] void InOutCheck() {
  if (Output.TakeFailure()) Raise(EInOutError(std::string(SDiskFull)), __builtin_return_address(0));
}
