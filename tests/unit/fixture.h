// SPDX-License-Identifier: MIT
// What every frame test starts from: a scripted system, a freshly bound standard output, and a
// command line of the test's choosing.
#pragma once

#include "command_line.h"
#include "frame/text_output.h"
#include "scripted_os.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

/// The 94 bytes of the availability notice.
inline const std::string NoticeBytes =
    "\r\nCette application n'est pas encore disponible !\r\n"
    "This application is not yet available !\r\n\r\n";

class TScriptedTest : public ::testing::Test {
protected:
  /// Starts over on a system whose standard output is of the given kind.
  void Use(
      os::OutputKind Kind,
      std::function<bool(std::size_t)> Fails = [](std::size_t) { return false; }) {
    System = TScriptedSystem{};
    System.Kind = Kind;
    System.Fails = std::move(Fails);
    Output.Bind(Kind);
  }
  void SetUp() override { Use(os::OutputKind::Stream); }

  /// Hands over what is left, as at process end, and gives everything the system received.
  std::string Flushed() {
    EXPECT_TRUE(Output.FlushAtEnd());
    return System.Received();
  }
};

/// The report for an exception that was never raised, whose message fits and does not end with a
/// full stop.
inline std::string UnraisedReport(const std::string& Message) {
  return "exception at 0000000000000000:\n" + Message + ".\r\n";
}

/// Matches a text that the regular expression Pattern matches whole. GoogleTest's own expressions
/// are POSIX ones only on POSIX systems (on Windows a subset without brackets or counts); these are
/// the C++ library's, the same on every system.
MATCHER_P(MatchesWhole, Pattern, "matches " + ::testing::PrintToString(Pattern)) {
  return std::regex_match(arg, std::regex(Pattern));
}
