// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The program's own fixed texts.
#pragma once

#include <string_view>

inline constexpr std::string_view ProgramTitle = "Korvalen";

/// The options the program accepts: -h and --help, neither with a value.
inline constexpr std::string_view ShortOptions = "h";
inline constexpr std::string_view LongOptions = "help";

/// The availability notice, a line each; every line is followed by a line end.
inline constexpr std::string_view Notice[] = {
    "",
    "Cette application n'est pas encore disponible !",
    "This application is not yet available !",
    "",
};
