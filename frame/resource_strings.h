// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The frame's fixed texts. Nothing replaces them at run time.
#pragma once

#include <string_view>

inline constexpr std::string_view SErrInvalidOption = "Invalid option at position %d: \"%s\"";
inline constexpr std::string_view SErrNoOptionAllowed =
    "Option at position %d does not allow an argument: %s";
inline constexpr std::string_view SDiskFull = "Disk Full";

/// The exception report: where, then (for an Exception) a colon, a bare line feed and the message.
inline constexpr std::string_view SExceptionAt = "exception at %p";
inline constexpr std::string_view SExceptionMessage = "%s:\n%s";
/// The same report for an exception that escaped the program's main block.
inline constexpr std::string_view SUnhandledExceptionAt = "unhandled exception at %p";
