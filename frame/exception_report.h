// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The console text that reports an exception.
#pragma once

#include <cstddef>
#include <string>

/// The longest report text; the line end that follows it is not counted.
inline constexpr std::size_t MaxReportLength = 255;

/// The report for an exception raised at Address (null: never raised) whose message is *Message
/// (null: not an Exception): "exception at " and the address in 16 hex digits, then for an
/// Exception a colon, a line feed and the message, then a full stop unless the text already ends
/// with one. Cut at MaxReportLength bytes, after the full stop, so a cut report ends without it.
std::string ExceptionReport(const void* Address, const std::string* Message);

/// The same report for an exception that escaped the main block, with "unhandled " in front.
std::string UnhandledExceptionReport(const void* Address, const std::string* Message);
