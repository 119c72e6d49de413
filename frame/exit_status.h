// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The process's exit statuses.
#pragma once

/// The run ended normally: the notice, an option error, or an exception the run loop reported.
inline constexpr int ExitSuccess = 0;
/// Standard output was usable but refused what was left for it at process end: output was lost.
inline constexpr int ExitOutputLost = 1;
/// An exception escaped the main block, or the application object could not be constructed.
inline constexpr int ExitUnhandledException = 217;
