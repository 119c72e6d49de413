// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// Start-up, the end of the process and its exit status, against a scripted system.
#include "fixture.h"

#include "frame/custom_application.h"
#include "frame/exceptions.h"
#include "src/korvalen.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <iterator>

namespace {

TKorvalen* Application = nullptr;

// The program's own main block, as its entry point runs it.
void ProgramMainBlock() {
  Application = new TKorvalen(nullptr);
  Application->SetTitle("Korvalen");
  Application->Run();
  Application->Free();
  Application = nullptr;
}

class ProcessTest : public TScriptedTest {
protected:
  /// Runs MainBlock as a process on Arguments and gives its exit status.
  int Status(void (*MainBlock)(), std::vector<std::string> Arguments = {}) {
    std::vector<const char*> argv{"korvalen"};
    for (const std::string& a : Arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    try {
      RunProgram(static_cast<int>(argv.size() - 1), argv.data(), MainBlock);
    } catch (const TProcessEnded& ended) {
      return ended.Status;
    }
  }
};

struct TStatusCase {
  const char* Name;
  os::OutputKind Kind;
  std::function<bool(std::size_t)> Fails;
  std::vector<std::string> Arguments;
  int Status;
  std::string Received;
};

TEST_F(ProcessTest, ExitStatuses) {
  const auto never = [](std::size_t) { return false; };
  const std::string optionReport = UnraisedReport("Invalid option at position 1: \"x\"");
  const TStatusCase cases[] = {
      {"notice to a file", os::OutputKind::Stream, never, {}, 0, NoticeBytes},
      {"option error to a file", os::OutputKind::Stream, never, {"-x"}, 0, optionReport},
      {"file that refuses the notice", os::OutputKind::Stream, FailingFrom(1), {}, 1, ""},
      {"file that refuses the report", os::OutputKind::Stream, FailingFrom(1), {"-x"}, 1, ""},
      {"no standard output", os::OutputKind::None, FailingFrom(1), {"-x"}, 0, ""},
      {"console", os::OutputKind::Device, never, {}, 0, NoticeBytes},
      {"console that refuses from the first line",
       os::OutputKind::Device,
       FailingFrom(1),
       {},
       217,
       ""},
      {"console that refuses the option report",
       os::OutputKind::Device,
       FailingFrom(1),
       {"-x"},
       217,
       ""},
  };
  for (const TStatusCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Use(c.Kind, c.Fails);
    EXPECT_EQ(Status(ProgramMainBlock, c.Arguments), c.Status);
    EXPECT_EQ(System.Received(), c.Received);
    EXPECT_TRUE(System.Prepared);
    // The unhandled path leaves the application object to the end of the process, on purpose.
    EXPECT_EQ(Application != nullptr, c.Status == 217);
    delete Application;
    Application = nullptr;
  }
}

TEST_F(ProcessTest, LongReportToAFileFailsMidRunAndIsReportedInTurn) {
  // 255 bytes of report and its line end do not fit in one buffer, so a file sees a hand-over
  // while the run step runs; when it fails, the run loop reports Disk Full into the buffer.
  Use(os::OutputKind::Stream, FailingHandOvers({1}));
  EXPECT_EQ(Status(ProgramMainBlock, {"--" + std::string(300, 'n')}), 0);
  const std::string received = System.Received();
  ASSERT_TRUE(received.starts_with('\n')) << received;
  EXPECT_THAT(received.substr(1), IsRaisedDiskFullReport());
}

TEST_F(ProcessTest, UnhandledExceptionIsReportedAndEndsWith217) {
  Use(os::OutputKind::Stream);
  const auto raising = [] {
    Raise(EInOutError("Disk Full"), reinterpret_cast<const void*>(0x1234));
  };
  EXPECT_EQ(Status(raising), 217);
  EXPECT_EQ(System.Received(), "unhandled exception at 0000000000001234:\nDisk Full.\r\n");

  Use(os::OutputKind::Stream);
  EXPECT_EQ(Status([] { throw 1; }), 217);
  EXPECT_EQ(System.Received(), "unhandled exception at 0000000000000000.\r\n");

  for (const os::OutputKind kind : {os::OutputKind::Device, os::OutputKind::Stream}) {
    Use(kind, FailingFrom(1));
    EXPECT_EQ(Status(raising), 217) << "a failure to write the report changes nothing";
  }
}

TEST_F(ProcessTest, OutputWrittenBeforeAnUnhandledExceptionStillGoesOut) {
  Use(os::OutputKind::Stream);
  EXPECT_EQ(Status([] {
              WriteLn("before");
              throw 1;
            }),
            217);
  EXPECT_EQ(System.Received(), "before\r\nunhandled exception at 0000000000000000.\r\n");
}

struct TCommandLineCase {
  const char* Name;
  int ArgC;
  bool WithVector;
  std::int32_t Count;
  /// ParamStr of INT32_MIN, -1, 0, 1, 2, 3, 4, 5 and INT32_MAX.
  std::vector<std::string> Params;
};

TEST_F(ProcessTest, ArgumentsComeByteForByteAndAreEmptyOutsideTheCommandLine) {
  // An entry beyond the count, as a reader that overran the count would find it.
  const char* const argv[] = {"korvalen", "a", "", "-x\x01\x7F\xFF", "past the count", nullptr};
  const std::int32_t indexes[] = {INT32_MIN, -1, 0, 1, 2, 3, 4, 5, INT32_MAX};
  const TCommandLineCase cases[] = {
      {"three arguments", 4, true, 3, {"", "", "korvalen", "a", "", "-x\x01\x7F\xFF", "", "", ""}},
      {"the program's name only", 1, true, 0, {"", "", "korvalen", "", "", "", "", "", ""}},
      {"no entries", 0, true, 0, {"", "", "", "", "", "", "", "", ""}},
      {"a negative count", -1, true, 0, {"", "", "", "", "", "", "", "", ""}},
      {"no vector", 4, false, 0, {"", "", "", "", "", "", "", "", ""}},
  };
  for (const TCommandLineCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetCommandLine(c.ArgC, c.WithVector ? argv : nullptr);
    const TCustomApplication application(nullptr);
    EXPECT_EQ(ParamCount(), c.Count);
    EXPECT_EQ(application.GetParamCount(), c.Count);
    for (std::size_t i = 0; i < std::size(indexes); ++i) {
      SCOPED_TRACE(indexes[i]);
      EXPECT_EQ(ParamStr(indexes[i]), c.Params.at(i));
      EXPECT_EQ(application.GetParams(indexes[i]), c.Params.at(i));
    }
  }
  SetCommandLine(0, nullptr);
}

}  // namespace
