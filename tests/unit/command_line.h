// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// A command line of a test's choosing, held for as long as the frame may read it.
#pragma once

#include "frame/process.h"

#include <string>
#include <vector>

/// Holds a command line for as long as the frame may read it; position 0 is the program's name.
class TCommandLine {
public:
  explicit TCommandLine(std::vector<std::string> Arguments) : FStrings(std::move(Arguments)) {
    FStrings.insert(FStrings.begin(), "korvalen");
    for (const std::string& s : FStrings) FPointers.push_back(s.c_str());
    FPointers.push_back(nullptr);
    SetCommandLine(static_cast<int>(FStrings.size()), FPointers.data());
  }
  ~TCommandLine() { SetCommandLine(0, nullptr); }
  TCommandLine(const TCommandLine&) = delete;
  TCommandLine& operator=(const TCommandLine&) = delete;

private:
  std::vector<std::string> FStrings;
  std::vector<const char*> FPointers;
};
