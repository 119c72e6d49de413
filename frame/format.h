// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// Text formatting for the frame's fixed formats.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

/// One argument of Format: a number for %d, a text for %s, or an address for %p.
struct TFormatArg {
  TFormatArg(std::int32_t Value) noexcept : Number(Value) {}
  TFormatArg(std::string_view Value) noexcept : Text(Value) {}
  TFormatArg(const std::string& Value) noexcept : Text(Value) {}
  TFormatArg(const char* Value) noexcept : Text(Value) {}
  TFormatArg(const void* Value) noexcept : Address(reinterpret_cast<std::uintptr_t>(Value)) {}

  std::int32_t Number = 0;
  std::string_view Text;
  std::uint64_t Address = 0;
};

/// Fmt with each directive replaced by the next argument: %d in decimal, %s byte for byte, %p as
/// exactly 16 uppercase hexadecimal digits with no prefix; %% is a percent sign. A directive with
/// no argument left gives nothing; any other character after % stands as written.
std::string Format(std::string_view Fmt, std::initializer_list<TFormatArg> Args);
