// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// How a fuzz target stops on a property that does not hold: it says which, shows the texts
// involved, and aborts, so that libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

/// A text shown with a broken property, under a label.
using TShown = std::pair<std::string_view, std::string_view>;

/// Text with every byte outside printable ASCII, and the backslash and the double quote, escaped
/// as in C, so that line ends, NULs and cut characters can be seen.
inline std::string Escaped(std::string_view Text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string shown = "\"";
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      shown += '\\';
      shown += c;
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (byte < 0x20 || byte >= 0x7F) {
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown + '"';
}

/// Writes the property that broke and the texts shown with it to standard error, then aborts.
[[noreturn]] inline void Broken(std::string_view Property, std::initializer_list<TShown> Shown) {
  std::fprintf(stderr, "\nBROKEN: %.*s\n", static_cast<int>(Property.size()), Property.data());
  for (const auto& [label, text] : Shown) {
    const std::string shown = Escaped(text);
    std::fprintf(stderr, "  %.*s (%zu bytes): %s\n", static_cast<int>(label.size()), label.data(),
                 text.size(), shown.c_str());
  }
  std::abort();
}

/// Breaks with Property, showing Shown, unless Holds.
inline void Require(bool Holds, std::string_view Property,
                    std::initializer_list<TShown> Shown = {}) {
  if (!Holds) Broken(Property, Shown);
}
