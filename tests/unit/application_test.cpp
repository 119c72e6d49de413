// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The run loop, exception handling and the program's run step, against a scripted system.
#include "fixture.h"

#include "frame/exceptions.h"
#include "src/korvalen.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::Field;

namespace {

/// A loop that does not end when it should ends here, so that its test fails instead of hanging.
constexpr int RunLimit = 100;

/// The program's application, counting its run steps.
class TCountingKorvalen : public TKorvalen {
public:
  using TKorvalen::TKorvalen;
  // The count goes up before the program's step runs, so a step that throws is counted too. Steps
  // 1 to 99 reach TKorvalen::DoRun; the 100th only terminates, and a test expecting one run then
  // fails with 100.
  void DoRun() override {
    if (++Runs == RunLimit) return Terminate();
    TKorvalen::DoRun();
  }
  int Runs = 0;
};

class ApplicationTest : public TScriptedTest {
protected:
  /// Runs the program's application on Arguments; the output is then left in the buffer.
  int Run(std::vector<std::string> Arguments) {
    // The application is handed only nullptr, not this object, yet its options come from these
    // arguments. So the object is built first and must stay alive until Run() has returned.
    const TCommandLine commandLine(std::move(Arguments));
    TCountingKorvalen application(nullptr);
    // The frame's default is false; with true, one exception ends the loop, which is why the tests
    // of failures below still count one run.
    EXPECT_TRUE(application.StopOnException());
    application.Run();
    EXPECT_TRUE(application.Terminated());
    return application.Runs;
  }
};

TEST_F(ApplicationTest, NoticeToAFileStaysInTheBufferUntilTheEnd) {
  EXPECT_EQ(Run({}), 1);
  // Must come before Flushed(), which hands the buffer over; the whole notice then goes out as a
  // single hand-over.
  EXPECT_TRUE(System.HandOvers.empty());
  EXPECT_EQ(Flushed(), NoticeBytes);
  EXPECT_EQ(System.HandOvers.size(), 1u);
}

TEST_F(ApplicationTest, NoticeToAConsoleGoesOutALineAtATime) {
  Use(os::OutputKind::Device);
  EXPECT_EQ(Run({"-h"}), 1);
  EXPECT_THAT(
      System.HandOvers,
      ElementsAre(Field(&THandOver::Bytes, "\r\n"),
                  Field(&THandOver::Bytes, "Cette application n'est pas encore disponible !\r\n"),
                  Field(&THandOver::Bytes, "This application is not yet available !\r\n"),
                  Field(&THandOver::Bytes, "\r\n")));
}

TEST_F(ApplicationTest, OptionErrorIsReportedInsteadOfTheNotice) {
  // Positions count from 1 and include plain arguments: "foo" is 1 and "-x" is 2. The report names
  // the option without its dash.
  EXPECT_EQ(Run({"foo", "-x"}), 1);
  EXPECT_EQ(Flushed(), UnraisedReport("Invalid option at position 2: \"x\""));
}

TEST_F(ApplicationTest, ConsoleThatFailsForALineButTakesTheReport) {
  // Hand-over 3 is the English line. The first two lines arrive, the third raises, and the report
  // takes the place of the remaining blank line.
  Use(os::OutputKind::Device, FailingHandOvers({3}));
  EXPECT_EQ(Run({}), 1);
  const std::string received = System.Received();
  const std::string kept = "\r\nCette application n'est pas encore disponible !\r\n";
  // An ASSERT, because substr(kept.size()) below throws when less than that was received.
  ASSERT_EQ(received.substr(0, kept.size()), kept);
  EXPECT_THAT(received.substr(kept.size()), IsRaisedDiskFullReport());
  // 29 characters are the 13 of "exception at " and 16 address digits, so this demands an address
  // other than zero.
  EXPECT_NE(received.substr(kept.size(), 29), "exception at 0000000000000000");
}

TEST_F(ApplicationTest, ReportAddressTellsWhichWriteFailed) {
  std::vector<std::string> reports;
  for (std::size_t failing = 1; failing <= 4; ++failing) {
    // Hand-overs are numbered from 1 here but indexed from 0 in HandOvers, which keeps refused
    // ones as well. With failing = 3, index 2 is the refused line and index 3, read by
    // at(failing), is the report.
    Use(os::OutputKind::Device, FailingHandOvers({failing}));
    Run({});
    reports.push_back(System.HandOvers.at(failing).Bytes);
  }
  // Compares each pair of the four reports, so two writes that gave the same report would be
  // caught.
  for (std::size_t i = 0; i < reports.size(); ++i)
    for (std::size_t j = i + 1; j < reports.size(); ++j) EXPECT_NE(reports[i], reports[j]);
}

TEST_F(ApplicationTest, ConsoleThatFailsFromTheFirstLineLetsTheReportFailureEscape) {
  Use(os::OutputKind::Device, FailingFrom(1));
  const TCommandLine commandLine({});
  // Built here and not through the helper Run, which expects a terminated application, while this
  // one is left by an exception.
  TCountingKorvalen application(nullptr);
  EXPECT_THROW(application.Run(), EInOutError);
  EXPECT_EQ(application.Runs, 1);
  // Showing the report comes before the stop on exception, so a report that throws leaves the
  // application not terminated.
  EXPECT_FALSE(application.Terminated());
  EXPECT_EQ(System.Received(), "");
  EXPECT_EQ(System.HandOvers.size(), 2u) << "the first line, then the report";
}

// The option error is raised before any of the notice is written, so the first hand-over refused
// is the report itself, and its EInOutError leaves Run().
TEST_F(ApplicationTest, OptionReportThatTheConsoleRefusesEscapes) {
  Use(os::OutputKind::Device, FailingFrom(1));
  const TCommandLine commandLine({"-x"});
  TCountingKorvalen application(nullptr);
  EXPECT_THROW(application.Run(), EInOutError);
  EXPECT_EQ(System.Received(), "");
}

// The frame's own paths, which the program does not take.
class FrameTest : public TScriptedTest {};

/// An application whose run step is given: it gets the application and the number of the run.
class TStepApplication : public TCustomApplication {
public:
  using TStep = std::function<void(TCustomApplication&, int)>;
  TStepApplication(TStep Step, bool Stop) : TCustomApplication(nullptr), FStep(std::move(Step)) {
    // Set in the body because an inherited member cannot stand in this class's initializer list.
    FStopOnException = Stop;
  }
  // Runs is raised first, so the step sees 1 on its first run. At RunLimit the step is skipped and
  // the loop is ended.
  void DoRun() override {
    if (++Runs == RunLimit) return Terminate();
    FStep(*this, Runs);
  }
  int Runs = 0;

private:
  TStep FStep;
};

TEST_F(FrameTest, RunCallsTheStepUntilTerminated) {
  TStepApplication application(
      [](TCustomApplication& A, int Run) {
        if (Run == 3) A.Terminate();
      },
      false);
  application.Run();
  EXPECT_EQ(application.Runs, 3);
}

// Run 1 throws and is reported, and the loop goes on to run 2, which terminates. Stopping on the
// exception would have left Runs at 1.
TEST_F(FrameTest, WithoutStopOnExceptionTheLoopGoesOn) {
  TStepApplication application(
      [](TCustomApplication& A, int Run) {
        if (Run == 2)
          A.Terminate();
        else
          throw Exception("again");
      },
      false);
  application.Run();
  EXPECT_EQ(application.Runs, 2);
  EXPECT_EQ(Flushed(), UnraisedReport("again"));
}

// Stop is true here: the handler replaces only the report, and the application is terminated all
// the same.
TEST_F(FrameTest, AssignedHandlerTakesTheExceptionInsteadOfTheReport) {
  TStepApplication application([](TCustomApplication&, int) { throw Exception("handled"); }, true);
  std::vector<std::string> seen;
  application.SetOnException([&](TObject* Sender, const Exception& E) {
    EXPECT_EQ(Sender, &application);
    seen.push_back(E.Message());
  });
  application.Run();
  EXPECT_THAT(seen, ElementsAre("handled"));
  EXPECT_TRUE(application.Terminated());
  EXPECT_TRUE(Output.FlushAtEnd());
  EXPECT_TRUE(System.HandOvers.empty());
}

// The thrown int carries no message, and the address is shown as zeros. A single report also shows
// that the loop stopped after one run, since a second would have added another.
TEST_F(FrameTest, ObjectThatIsNotAnExceptionIsReportedDirectly) {
  TStepApplication application([](TCustomApplication&, int) { throw 42; }, true);
  application.Run();
  EXPECT_EQ(Flushed(), "exception at 0000000000000000.\r\n");
}

// One row of the table below: how the application is set up, then the Runs and the exact Output
// expected of it.
struct TRunCase {
  const char* Name;
  bool TerminatedBeforeRun;
  bool Stop;
  TStepApplication::TStep Step;
  int Runs;
  std::string Output;
};

TEST_F(FrameTest, TheStepRunsAtLeastOnceAndTheLoopEndsWhenTerminated) {
  const auto nothing = [](TCustomApplication&, int) {};
  const auto raising = [](TCustomApplication&, int) { throw Exception("raised"); };
  const auto raisingAnObject = [](TCustomApplication&, int) { throw 42; };
  const std::string objectReport = "exception at 0000000000000000.\r\n";
  const TRunCase cases[] = {
      {"terminated before Run", true, false, nothing, 1, ""},
      {"terminated before Run, a step that raises", true, false, raising, 1,
       UnraisedReport("raised")},
      {"terminated before Run, a step that raises an object", true, true, raisingAnObject, 1,
       objectReport},
      {"a step that raises, stop on exception", false, true, raising, 1, UnraisedReport("raised")},
      {"a step that terminates, then raises", false, false,
       [](TCustomApplication& A, int) {
         // Terminate() does not leave the step, so the throw after it still happens and is
         // reported. Stop is false, so it is the earlier Terminate() that ends the loop after one
         // run.
         A.Terminate();
         throw Exception("after");
       },
       1, UnraisedReport("after")},
  };
  for (const TRunCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Flushed() is compared with the whole text expected, so each case starts on an output of its
    // own.
    Use(os::OutputKind::Stream);
    TStepApplication application(c.Step, c.Stop);
    // Run() must not clear this flag: the step that does nothing would otherwise go on until
    // RunLimit and give 100 runs, not 1.
    if (c.TerminatedBeforeRun) application.Terminate();
    application.Run();
    EXPECT_EQ(application.Runs, c.Runs);
    EXPECT_TRUE(application.Terminated());
    EXPECT_EQ(Flushed(), c.Output);
  }
}

TEST_F(FrameTest, TheFramesOwnStepAndLogDoNothingAndAnExceptionDoesNotStopIt) {
  TCustomApplication application(nullptr);
  EXPECT_TRUE(application.GetConsoleApplication());
  EXPECT_FALSE(application.Terminated());
  EXPECT_FALSE(application.StopOnException());
  application.DoLog(TEventType::etError, "logged");
  // Needed before Run(): the frame's own step never terminates and there is no RunLimit here, so
  // the loop would not end.
  application.Terminate();
  application.Run();
  EXPECT_TRUE(Output.FlushAtEnd());
  EXPECT_TRUE(System.HandOvers.empty());

  // No handler is assigned: the exception is shown, and the application goes on.
  TCustomApplication fresh(nullptr);
  try {
    throw Exception("shown");
  } catch (...) {
    // HandleException takes no exception as an argument but finds the one being handled, so it has
    // to be called inside the catch block.
    fresh.HandleException(&fresh);
  }
  EXPECT_FALSE(fresh.Terminated());
  EXPECT_EQ(Flushed(), UnraisedReport("shown"));
}

// Called outside any catch block. Although Stop is true, the application is not terminated: with
// no exception to handle, neither the handler nor the stop is reached.
TEST_F(FrameTest, HandleExceptionWithNoExceptionBeingHandledDoesNothing) {
  TStepApplication application([](TCustomApplication&, int) {}, true);
  bool called = false;
  application.SetOnException([&](TObject*, const Exception&) { called = true; });
  application.HandleException(&application);
  EXPECT_FALSE(called);
  EXPECT_FALSE(application.Terminated());
  EXPECT_EQ(Flushed(), "");
}

TEST_F(FrameTest, AnExceptionRaisedByTheHandlerLeavesRun) {
  TStepApplication application([](TCustomApplication&, int) { throw Exception("in the step"); },
                               false);
  // The handler's exception replaces the step's and is not handled in turn: it leaves Run() during
  // the first run, and neither of the two is reported.
  application.SetOnException([](TObject*, const Exception&) { throw Exception("in the handler"); });
  try {
    application.Run();
    ADD_FAILURE() << "Run returned";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "in the handler");
  }
  EXPECT_EQ(application.Runs, 1);
  EXPECT_EQ(Flushed(), "");
}

/// An application that overrides how exceptions are handled and shown, and records each call.
class TOverridingApplication : public TStepApplication {
public:
  using TStepApplication::TStepApplication;
  // Records the sender, then lets the frame do its work, which reaches the ShowException override
  // for an Exception but not for another object.
  void HandleException(TObject* Sender) override {
    Senders.push_back(Sender);
    TStepApplication::HandleException(Sender);
  }
  // Does not call the frame's version, so an Exception shown here leaves nothing in the output.
  void ShowException(const Exception& E) override { Shown.push_back(E.Message()); }
  std::vector<TObject*> Senders;
  std::vector<std::string> Shown;
};

// Run 1 passes through both overrides, run 2 through HandleException alone, and run 3 terminates.
// That gives two senders, one message shown, and only the int's report in the output.
TEST_F(FrameTest, ExceptionsGoThroughTheOverridesAndAnObjectIsReportedDirectly) {
  TOverridingApplication application(
      [](TCustomApplication& A, int Run) {
        if (Run == 1) throw Exception("first");
        if (Run == 2) throw 42;
        A.Terminate();
      },
      false);
  application.Run();
  EXPECT_EQ(application.Runs, 3);
  EXPECT_THAT(application.Senders, ElementsAre(&application, &application));
  EXPECT_THAT(application.Shown, ElementsAre("first"));
  EXPECT_EQ(Flushed(), "exception at 0000000000000000.\r\n");

  // An assigned handler is given Exceptions only: any other object is still reported directly.
  Use(os::OutputKind::Stream);
  TOverridingApplication handled([](TCustomApplication&, int) { throw 42; }, true);
  bool called = false;
  handled.SetOnException([&](TObject*, const Exception&) { called = true; });
  handled.Run();
  EXPECT_FALSE(called);
  EXPECT_TRUE(handled.Shown.empty());
  EXPECT_TRUE(handled.Terminated());
  EXPECT_EQ(Flushed(), "exception at 0000000000000000.\r\n");
}

}  // namespace
