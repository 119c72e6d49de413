// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The text of the exception report and of the unhandled-exception report.
#include "frame/exception_report.h"
#include "frame/format.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

const void* Address(std::uintptr_t Value) { return reinterpret_cast<const void*>(Value); }

std::string Zeros() { return "exception at 0000000000000000"; }

// Two addresses of this target where an exception was raised, and how the report shows each: one
// below the top bit, and one with the top bit set and every digit different, so that no digit is
// lost or swapped and nothing is sign-extended. A 32-bit address is zero-extended to 16 digits.
struct TRaisedAt {
  std::uint64_t Mid;
  const char* MidShown;
  std::uint64_t High;
  const char* HighShown;
};
constexpr TRaisedAt RaisedAt =
    sizeof(void*) == 8
        ? TRaisedAt{0x7FFF0012ABCD, "00007FFF0012ABCD", 0xFEDCBA9876543210, "FEDCBA9876543210"}
        : TRaisedAt{0x7F12ABCD, "000000007F12ABCD", 0xFEDCBA98, "00000000FEDCBA98"};

struct TReportCase {
  const char* Name;
  const void* At;
  std::string Message;
  std::string Expected;
};

TEST(ExceptionReport, Texts) {
  const std::string head = Zeros() + ":\n";
  const std::size_t room = MaxReportLength - head.size();
  const TReportCase cases[] = {
      {"never raised", nullptr, "Disk Full", head + "Disk Full."},
      {"raised", Address(RaisedAt.Mid), "Disk Full",
       "exception at "s + RaisedAt.MidShown + ":\nDisk Full."},
      {"raised high", Address(RaisedAt.High), "Disk Full",
       "exception at "s + RaisedAt.HighShown + ":\nDisk Full."},
      {"full stop kept single", nullptr, "Done.", head + "Done."},
      {"empty message", nullptr, "", head + "."},
      {"full stop fills the last byte", nullptr, std::string(room - 1, 'm'),
       head + std::string(room - 1, 'm') + "."},
      {"cut drops the full stop", nullptr, std::string(room, 'm'), head + std::string(room, 'm')},
      {"cut inside a long message", nullptr, std::string(100000, 'm'),
       head + std::string(room, 'm')},
      {"cut counts bytes, not characters", nullptr, std::string(room - 1, 'm') + "\xC3\xA9",
       head + std::string(room - 1, 'm') + "\xC3"},
      {"message with its own full stop at the cut", nullptr, std::string(room - 1, 'm') + ".x",
       head + std::string(room - 1, 'm') + "."},
  };
  for (const TReportCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string report = ExceptionReport(c.At, &c.Message);
    EXPECT_EQ(report, c.Expected);
    EXPECT_LE(report.size(), MaxReportLength);
  }
}

TEST(ExceptionReport, ObjectThatIsNotAnException) {
  EXPECT_EQ(ExceptionReport(nullptr, nullptr), Zeros() + ".");
}

TEST(ExceptionReport, UnhandledReportHasTheSameShape) {
  const std::string message = "Disk Full";
  EXPECT_EQ(UnhandledExceptionReport(Address(0x401000), &message),
            "unhandled exception at 0000000000401000:\nDisk Full.");
  EXPECT_EQ(UnhandledExceptionReport(nullptr, nullptr), "unhandled " + Zeros() + ".");
  // Cut at the same length, with the longer head counted in it.
  const std::string head = "unhandled " + Zeros() + ":\n";
  const std::string longMessage(1000, 'm');
  EXPECT_EQ(UnhandledExceptionReport(nullptr, &longMessage),
            head + std::string(MaxReportLength - head.size(), 'm'));
}

TEST(Format, Directives) {
  EXPECT_EQ(
      Format("%d|%s|%p|%%|%q|%", {-2147483647 - 1, std::string_view("a\0b", 3), Address(0xAB)}),
      "-2147483648|a\0b|00000000000000AB|%|%q|%"s);
  EXPECT_EQ(Format("%s and %s", {std::string_view("one")}), "one and ");
}

}  // namespace
