// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// Text formatting.
#include "format.h"

#include <charconv>

std::string Format(std::string_view Fmt, std::initializer_list<TFormatArg> Args) {
  std::string result;
  const TFormatArg* next = Args.begin();
  for (std::size_t i = 0; i < Fmt.size(); ++i) {
    // A percent sign that ends Fmt is plain text, which also keeps the ++i below in range.
    if (Fmt[i] != '%' || i + 1 == Fmt.size()) {
      result += Fmt[i];
      continue;
    }
    const char directive = Fmt[++i];
    if (directive != 'd' && directive != 's' && directive != 'p') {
      if (directive != '%') result += '%';
      result += directive;
      continue;
    }
    if (next == Args.end()) continue;
    // The directive alone picks the field that is read: %d on a text argument gives Number's
    // default, 0.
    const TFormatArg& arg = *next++;
    if (directive == 's') {
      result += arg.Text;
    } else if (directive == 'd') {
      // The longest value, -2147483648, takes 11 characters, so to_chars has room for every
      // number.
      char digits[16];
      const auto end = std::to_chars(digits, digits + sizeof digits, arg.Number).ptr;
      result.append(digits, end);
    } else {
      static constexpr char hex[] = "0123456789ABCDEF";
      // Sixteen groups of four bits, highest first, so leading zeros are kept: 0x4A ends in
      // "004A".
      for (int shift = 60; shift >= 0; shift -= 4) result += hex[(arg.Address >> shift) & 0xF];
    }
  }
  return result;
}
