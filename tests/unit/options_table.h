// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// Reads the shared table of command lines and the program's answers to them.
#pragma once

#include <string>
#include <vector>

struct TOptionsCase {
  int Line;
  std::vector<std::string> Arguments;
  /// Empty when the answer is the notice, else the message that the report names.
  std::string Message;
};

/// The cases of the table at Path. Throws std::runtime_error naming the line of a malformed case.
std::vector<TOptionsCase> ReadOptionsTable(const std::string& Path);
