// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// Reads the shared table of command lines.
#include "options_table.h"

#include <fstream>
#include <stdexcept>
#include <string_view>

namespace {

// Decodes the escapes of the table, \" \\ \t \n and \xHH, from Text up to the first unescaped
// Stop character (or the end, when Stop is 0). Consumes what it decodes, and the Stop character.
std::string Decode(std::string_view& Text, char Stop, int Line) {
  std::string bytes;
  while (!Text.empty()) {
    const char c = Text.front();
    Text.remove_prefix(1);
    if (c == Stop) return bytes;
    if (c != '\\') {
      bytes += c;
      continue;
    }
    if (Text.empty()) break;
    const char escape = Text.front();
    Text.remove_prefix(1);
    if (escape == 't') {
      bytes += '\t';
    } else if (escape == 'n') {
      bytes += '\n';
    } else if (escape == 'x' && Text.size() >= 2) {
      bytes += static_cast<char>(std::stoi(std::string(Text.substr(0, 2)), nullptr, 16));
      Text.remove_prefix(2);
    } else {
      bytes += escape;
    }
  }
  if (Stop != 0)
    throw std::runtime_error("options table, line " + std::to_string(Line) +
                             ": unterminated argument");
  return bytes;
}

}  // namespace

std::vector<TOptionsCase> ReadOptionsTable(const std::string& Path) {
  std::ifstream file(Path);
  if (!file) throw std::runtime_error("cannot read " + Path);
  std::vector<TOptionsCase> cases;
  std::string row;
  for (int line = 1; std::getline(file, row); ++line) {
    std::string_view rest = row;
    if (rest.empty() || rest.front() == '#') continue;
    TOptionsCase entry{line, {}, {}};
    for (;;) {
      rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
      if (rest.starts_with("-> ")) break;
      if (!rest.starts_with('"'))
        throw std::runtime_error("options table, line " + std::to_string(line) + ": expected \"");
      rest.remove_prefix(1);
      entry.Arguments.push_back(Decode(rest, '"', line));
    }
    rest.remove_prefix(3);
    if (rest != "notice") entry.Message = Decode(rest, 0, line);
    cases.push_back(std::move(entry));
  }
  return cases;
}
