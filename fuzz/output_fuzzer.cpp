// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// Fuzz target: buffered standard output, on a scripted system whose hand-overs fail on a schedule
// taken from the input.
//
// The input is read as follows. Byte 0 tells what standard output is: a device, a stream (a file
// or a pipe) or none. Byte 1 gives the length, up to 32 bytes, of the failure schedule that comes
// next: bit i of it (byte i / 8, bit i % 8) set makes hand-over i + 1 fail; hand-overs past the
// schedule are taken. Every byte after it is an operation: its low two bits choose a text (0), a
// line end (1), an output check (2) or a line (3: a text and a line end, each followed by a check,
// as the program writes its lines); for a text or a line, its six high bits give the length of the
// text, below 48 directly, else with the byte that follows as (high - 48) * 64 + next, up to 1215.
// The text's bytes depend on where they fall in the output, so that a byte handed over twice or out
// of order shows.
//
// Two things watch the run. The properties that must always hold are checked on their own after
// every operation; then a model of the output rules, written here from the rules, says exactly
// which hand-overs should have been made and which checks should have raised, and is compared.
#include "frame/exceptions.h"
#include "frame/text_output.h"
#include "fuzz/property.h"
#include "tests/unit/scripted_os.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t Buffer = 256;
constexpr std::string_view LineEnd = "\r\n";

/// The byte of a text that lands at Offset in the output.
char ByteAt(std::size_t Offset) {
  auto mixed = static_cast<std::uint32_t>(Offset) * 0x9E3779B1u;
  mixed ^= mixed >> 15;
  return static_cast<char>(mixed >> 8);
}

/// What the output rules say the system should have been given, worked out byte by byte.
class TModel {
public:
  TModel(os::OutputKind Kind, const std::vector<bool>& Failing) : FKind(Kind), FFailing(Failing) {}

  void Write(std::string_view Text) {
    // Text that finds the buffer full does not fit: the buffer goes first. A buffer that the
    // text fills exactly stays until more text comes.
    while (!Text.empty()) {
      if (FBuffer.size() == Buffer) HandOver();
      const std::size_t fits = std::min(Buffer - FBuffer.size(), Text.size());
      FBuffer += Text.substr(0, fits);
      Text.remove_prefix(fits);
    }
  }
  void WriteLineEnd() {
    Write(LineEnd);
    if (FKind == os::OutputKind::Device) HandOver();
  }
  /// True when the check raises.
  bool Check() { return std::exchange(FFailed, false); }
  /// What the hand-over at process end tells: false only when it was made and failed.
  bool End() {
    if (FBuffer.empty() || FKind == os::OutputKind::None) return true;
    HandOver();
    return HandOvers.back().Taken;
  }

  std::vector<THandOver> HandOvers;

private:
  void HandOver() {
    if (FKind != os::OutputKind::None) {
      const std::size_t number = HandOvers.size() + 1;
      const bool fails = number <= FFailing.size() && FFailing[number - 1];
      HandOvers.push_back({FBuffer, !fails});
      if (fails) FFailed = true;
    }
    FBuffer.clear();
  }

  os::OutputKind FKind;
  const std::vector<bool>& FFailing;
  std::string FBuffer;
  bool FFailed = false;
};

/// One run: what the program wrote, what the system was given, and the model beside them.
class TRun {
public:
  TRun(os::OutputKind Kind, const std::vector<bool>& Failing)
      : FKind(Kind), FModel(Kind, Failing) {}

  /// How many bytes the program has written so far.
  std::size_t Written() const { return FWritten.size(); }

  void Write(std::string_view Text) {
    Output.Write(Text);
    FWritten += Text;
    FModel.Write(Text);
    Verify();
  }

  void WriteLineEnd() {
    Output.WriteLineEnd();
    NoteLineEnd();
    FModel.WriteLineEnd();
    Verify();
  }

  void Check() {
    const bool raised = Checked([] { InOutCheck(); });
    Expect(raised, FailedSince(System.HandOvers.size()), "an output check");
    Require(raised == FModel.Check(), "the check raises as the model says");
    Verify();
  }

  /// WriteLn: the text, a check, the line end, a check; a check that raises ends it.
  void WriteLine(std::string_view Text) {
    const std::size_t before = System.HandOvers.size();
    const bool raised = Checked([Text] { WriteLn(Text); });
    const std::size_t textEnd = FWritten.size() + Text.size();
    FWritten += Text;
    // The hand-overs made while the text was collected carry none of its last byte; those made
    // for the line end come after them.
    std::size_t duringText = before;
    std::size_t end = FVerifiedBytes;
    while (duringText < System.HandOvers.size() &&
           end + System.HandOvers[duringText].Bytes.size() < textEnd)
      end += System.HandOvers[duringText++].Bytes.size();
    if (FailedSince(duringText)) {
      Expect(raised, true, "the check after a line's text");
    } else {
      NoteLineEnd();
      Expect(raised, FailedSince(System.HandOvers.size()), "the check after a line end");
    }
    FModel.Write(Text);
    bool modelRaised = FModel.Check();
    if (!modelRaised) {
      FModel.WriteLineEnd();
      modelRaised = FModel.Check();
    }
    Require(raised == modelRaised, "the line's checks raise as the model says");
    Verify();
  }

  void End() {
    const std::size_t before = System.HandOvers.size();
    const bool taken = Output.FlushAtEnd();
    VerifyHandOvers(true);
    const std::size_t made = System.HandOvers.size() - before;
    Require(made <= 1, "the process end makes at most one hand-over");
    if (FKind != os::OutputKind::None)
      Require(FVerifiedBytes == FWritten.size(),
              "by the process end every byte written has been handed over once");
    Require(taken == (made == 0 || System.HandOvers.back().Taken),
            "the process end tells whether its hand-over was taken");
    Require(taken == FModel.End(), "the process end tells what the model says");
    CompareWithModel();
  }

private:
  /// Runs Call and tells whether it raised the output check's exception.
  template <class TCall>
  static bool Checked(TCall Call) {
    try {
      Call();
    } catch (const EInOutError& E) {
      Require(E.Message() == "Disk Full", "the output check raises EInOutError \"Disk Full\"",
              {{"message", E.Message()}});
      Require(E.RaiseAddress() != nullptr, "the output check raises at an address");
      return true;
    }
    return false;
  }

  void NoteLineEnd() {
    FWritten += LineEnd;
    FLineEnds.push_back(FWritten.size());
  }

  bool IsLineEnd(std::size_t Offset) const { return std::ranges::binary_search(FLineEnds, Offset); }

  /// Whether any hand-over from the last check's up to Count failed; they are then accounted for.
  bool FailedSince(std::size_t Count) {
    bool failed = false;
    for (; FAccounted < Count; ++FAccounted) failed |= !System.HandOvers[FAccounted].Taken;
    return failed;
  }

  static void Expect(bool Raised, bool Failed, std::string_view Which) {
    if (Raised && !Failed)
      Broken("a check raises only after a recorded failure", {{"check", Which}});
    if (!Raised && Failed)
      Broken("after a recorded failure the next output check raises", {{"check", Which}});
  }

  void Verify() {
    VerifyHandOvers(false);
    const std::size_t held = FWritten.size() - FVerifiedBytes;
    if (FKind != os::OutputKind::None) {
      Require(held <= Buffer, "the buffer never holds more than 256 bytes");
      // A full buffer waits: it goes only when more text must follow it.
      if (!System.HandOvers.empty() && held == 0)
        Require(FKind == os::OutputKind::Device && IsLineEnd(FWritten.size()),
                "a full buffer is handed over only when more text follows it");
      if (FKind == os::OutputKind::Device && IsLineEnd(FWritten.size()))
        Require(held == 0, "on a device every line is handed over at its end");
    }
    CompareWithModel();
  }

  void VerifyHandOvers(bool AtEnd) {
    for (; FVerified < System.HandOvers.size(); ++FVerified) {
      const std::string& bytes = System.HandOvers[FVerified].Bytes;
      const std::string_view next = std::string_view(FWritten).substr(FVerifiedBytes, bytes.size());
      const auto require = [&](bool Holds, std::string_view Property) {
        if (!Holds)
          Broken(Property, {{"hand-over", std::to_string(FVerified + 1)},
                            {"carried", bytes},
                            {"written next", next}});
      };
      require(FKind != os::OutputKind::None, "with no standard output nothing is handed over");
      require(!bytes.empty(), "no hand-over is empty");
      require(bytes == next,
              "a hand-over carries the next bytes the program wrote, in order, none twice");
      FVerifiedBytes += bytes.size();
      if (AtEnd) continue;
      if (FKind == os::OutputKind::Stream)
        require(bytes.size() == Buffer,
                "on a file or a pipe nothing is handed over before the buffer is full or the end");
      else
        require(bytes.size() == Buffer || IsLineEnd(FVerifiedBytes),
                "on a device a hand-over is a full buffer or ends at a line end");
    }
  }

  void CompareWithModel() {
    const std::vector<THandOver>& made = System.HandOvers;
    const std::vector<THandOver>& meant = FModel.HandOvers;
    for (; FCompared < std::min(made.size(), meant.size()); ++FCompared) {
      const THandOver& a = made[FCompared];
      const THandOver& b = meant[FCompared];
      if (a.Bytes != b.Bytes || a.Taken != b.Taken)
        Broken("each hand-over is the one the model makes",
               {{"hand-over", std::to_string(FCompared + 1)},
                {"made", a.Bytes},
                {"taken", a.Taken ? "yes" : "no"},
                {"model", b.Bytes},
                {"model's taken", b.Taken ? "yes" : "no"}});
    }
    if (made.size() != meant.size())
      Broken("as many hand-overs as the model makes",
             {{"made", std::to_string(made.size())}, {"model", std::to_string(meant.size())}});
  }

  os::OutputKind FKind;
  TModel FModel;
  std::string FWritten;
  std::vector<std::size_t> FLineEnds;
  std::size_t FVerified = 0;
  std::size_t FVerifiedBytes = 0;
  std::size_t FAccounted = 0;
  std::size_t FCompared = 0;
};

/// Reads the input, a byte at a time; past its end every byte is zero.
class TReader {
public:
  TReader(const std::uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}
  bool AtEnd() const { return FNext >= FSize; }
  unsigned Next() { return AtEnd() ? 0 : FData[FNext++]; }

private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FNext = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TReader input(Data, Size);
  static constexpr os::OutputKind kinds[] = {os::OutputKind::Device, os::OutputKind::Stream,
                                             os::OutputKind::None};
  const os::OutputKind kind = kinds[input.Next() % 3];
  std::vector<bool> failing;
  for (unsigned byte = 0, length = input.Next() % 33; byte < length; ++byte) {
    const unsigned bits = input.Next();
    for (unsigned bit = 0; bit < 8; ++bit) failing.push_back(((bits >> bit) & 1) != 0);
  }

  System = TScriptedSystem{};
  System.Kind = kind;
  System.Fails = [&failing](std::size_t Number) {
    return Number <= failing.size() && failing[Number - 1];
  };
  Output.Bind(kind);

  TRun run(kind, failing);
  std::string text;
  while (!input.AtEnd()) {
    const unsigned operation = input.Next();
    if ((operation & 3) == 1) {
      run.WriteLineEnd();
      continue;
    }
    if ((operation & 3) == 2) {
      run.Check();
      continue;
    }
    const unsigned high = operation >> 2;
    const std::size_t length = high < 48 ? high : (high - 48) * 64 + input.Next();
    text.clear();
    for (std::size_t i = 0; i < length; ++i) text += ByteAt(run.Written() + i);
    if ((operation & 3) == 0)
      run.Write(text);
    else
      run.WriteLine(text);
  }
  run.End();
  System.Fails = [](std::size_t) { return false; };
  return 0;
}
