// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The console text that reports an exception.
#include "exception_report.h"

#include "format.h"
#include "resource_strings.h"

namespace {

std::string Report(std::string_view Lead, const void* Address, const std::string* Message) {
  std::string text = Format(Lead, {Address});
  // The message goes in as an argument, not as a format, so a percent sign in it stays as written.
  // Format builds a separate string, so text can be both argument and target.
  if (Message != nullptr) text = Format(SExceptionMessage, {text, *Message});
  if (!text.ends_with('.')) text += '.';
  if (text.size() > MaxReportLength) text.resize(MaxReportLength);
  return text;
}

}  // namespace

std::string ExceptionReport(const void* Address, const std::string* Message) {
  return Report(SExceptionAt, Address, Message);
}

std::string UnhandledExceptionReport(const void* Address, const std::string* Message) {
  return Report(SUnhandledExceptionAt, Address, Message);
}
