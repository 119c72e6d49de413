// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// What every frame test starts from: a scripted system, a freshly bound standard output, and a
// command line of the test's choosing.
#pragma once

#include "command_line.h"
#include "frame/text_output.h"
#include "scripted_os.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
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

/// Matches the report of the output check's failure raised at an address: "exception at ", the
/// address in 16 uppercase hexadecimal digits (on a 32-bit target the first eight of them 0), then
/// ":\nDisk Full.\r\n".
MATCHER(IsRaisedDiskFullReport, "is the Disk Full report of an exception raised at an address") {
  const std::string_view head = "exception at ";
  const std::string_view tail = ":\nDisk Full.\r\n";
  const std::string_view text = arg;
  if (text.size() != head.size() + 16 + tail.size() || !text.starts_with(head) ||
      !text.ends_with(tail))
    return false;
  const std::string_view address = text.substr(head.size(), 16);
  const std::size_t beyondPointer = 16 - 2 * sizeof(void*);
  return address.find_first_not_of("0123456789ABCDEF") == text.npos &&
         address.find_first_not_of('0') >= beyondPointer;
}
