// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// When standard output hands text to the system, and what a failed hand-over does.
#include "fixture.h"

#include "frame/exceptions.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::Field;

namespace {

// These tests write through the shared Output and compare the pieces the scripted system was
// handed, refused ones included, so both the bytes and the moment of each hand-over are checked.
// The fixture starts each test as a stream; a test that needs another kind or a failure calls Use
// before it writes, which also clears the record.
std::vector<std::string> HandedOver() {
  std::vector<std::string> pieces;
  for (const THandOver& handOver : System.HandOvers) pieces.push_back(handOver.Bytes);
  return pieces;
}

class TextOutputTest : public TScriptedTest {};

TEST_F(TextOutputTest, FileOrPipeGetsEverythingAtProcessEnd) {
  WriteLn("one");
  WriteLn("two");
  EXPECT_TRUE(System.HandOvers.empty());
  EXPECT_TRUE(Output.FlushAtEnd());
  EXPECT_THAT(HandedOver(), ElementsAre("one\r\ntwo\r\n"));
}

TEST_F(TextOutputTest, DeviceGetsEachLineAtItsEnd) {
  Use(os::OutputKind::Device);
  Output.Write("a");
  Output.Write("b");
  // Even a device gets nothing until the line ends; the two writes then go out as one piece.
  EXPECT_TRUE(System.HandOvers.empty());
  Output.WriteLineEnd();
  WriteLn("");
  Output.Write("rest");
  EXPECT_THAT(HandedOver(), ElementsAre("ab\r\n", "\r\n"));
  EXPECT_TRUE(Output.FlushAtEnd());
  EXPECT_THAT(HandedOver(), ElementsAre("ab\r\n", "\r\n", "rest"));
}

TEST_F(TextOutputTest, APieceThatDoesNotFitFillsTheBufferAndGoesOn) {
  const std::string big(600, 'x');
  Output.Write(std::string(10, 'a'));
  Output.Write(big);
  // 10 + 600 bytes: two full buffers go out while writing, 98 bytes wait for the end.
  ASSERT_EQ(System.HandOvers.size(), 2u);
  // The first piece is topped up from the long text: 10 + 246 = 256. Another 256 follow, and 600 -
  // 246 - 256 = 98 remain.
  EXPECT_EQ(System.HandOvers[0].Bytes, std::string(10, 'a') + std::string(246, 'x'));
  EXPECT_EQ(System.HandOvers[1].Bytes, std::string(256, 'x'));
  EXPECT_TRUE(Output.FlushAtEnd());
  EXPECT_EQ(System.HandOvers[2].Bytes, std::string(98, 'x'));
  EXPECT_EQ(System.Received(), std::string(10, 'a') + big);
}

TEST_F(TextOutputTest, AnExactlyFullBufferWaitsForMoreText) {
  Output.Write(std::string(TTextOutput::BufferSize, 'x'));
  EXPECT_TRUE(System.HandOvers.empty());
  // One more byte needs room, and only that sends the 256 waiting; "y" itself stays in the buffer.
  Output.Write("y");
  EXPECT_THAT(HandedOver(), ElementsAre(std::string(256, 'x')));
}

TEST_F(TextOutputTest, ALineEndAcrossTheBufferEdgeIsSplit) {
  Use(os::OutputKind::Device);
  Output.Write(std::string(255, 'x'));
  Output.WriteLineEnd();
  // "\r" is byte 256 and fills the buffer, so "\n" goes out alone when the device's line ends.
  EXPECT_THAT(HandedOver(), ElementsAre(std::string(255, 'x') + "\r", "\n"));
}

TEST_F(TextOutputTest, FailedHandOverIsDiscardedAndRaisedOnceByTheNextCheck) {
  // Only the first hand-over fails, so "lost" is refused and "kept", the second, is taken.
  Use(os::OutputKind::Device, FailingHandOvers({1}));
  Output.Write("lost");
  Output.WriteLineEnd();
  try {
    InOutCheck();
    FAIL() << "no EInOutError";
  } catch (const EInOutError& E) {
    EXPECT_EQ(E.Message(), "Disk Full");
    EXPECT_NE(E.RaiseAddress(), nullptr);
  }
  // The first check cleared the failure; if it stayed set, every later write would be reported as
  // failed.
  EXPECT_NO_THROW(InOutCheck());
  WriteLn("kept");
  EXPECT_THAT(System.HandOvers,
              ElementsAre(Field(&THandOver::Taken, false), Field(&THandOver::Taken, true)));
  EXPECT_EQ(System.Received(), "kept\r\n");
}

TEST_F(TextOutputTest, CheckAfterTheTextStopsTheLineBeforeItsEnd) {
  Use(os::OutputKind::Device, FailingHandOvers({1}));
  // The first 256 of the 300 bytes are refused while the text is being written. A line end written
  // after that would make a second hand-over on a device.
  EXPECT_THROW(WriteLn(std::string(300, 'x')), EInOutError);
  ASSERT_EQ(System.HandOvers.size(), 1u) << "the full buffer, and no line end after it";
  EXPECT_EQ(System.HandOvers[0].Bytes, std::string(256, 'x'));
}

TEST_F(TextOutputTest, ProcessEndTellsWhetherTheLastHandOverWasTaken) {
  Use(os::OutputKind::Stream, FailingHandOvers({1}));
  EXPECT_TRUE(Output.FlushAtEnd()) << "nothing to hand over";
  Output.Write("x");
  // At the end the failure comes back as a result, not as an exception. The refused "x" is
  // dropped, so the next flush sends "y" alone.
  EXPECT_FALSE(Output.FlushAtEnd());
  Output.Write("y");
  EXPECT_TRUE(Output.FlushAtEnd());
  EXPECT_EQ(System.Received(), "y");
}

TEST_F(TextOutputTest, WithNoUsableOutputTextIsDroppedWithoutFailure) {
  // Every hand-over would fail here, so a single attempt would show in the record.
  Use(os::OutputKind::None, FailingFrom(1));
  Output.Write(std::string(1000, 'x'));
  Output.WriteLineEnd();
  EXPECT_NO_THROW(InOutCheck());
  EXPECT_TRUE(Output.FlushAtEnd());
  EXPECT_TRUE(System.HandOvers.empty());
}

}  // namespace
