// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// Fuzz target: the option check and the exception report, on command lines taken from the input.
//
// The input is read as follows. The first byte chooses the option set: when it is even, the
// program's own ("h" and "help"), and the whole application runs; when it is odd, the option
// letters up to the next NUL and the text of long names up to the NUL after it come from the input
// (with colons taken out, since no option here takes a value), and only the check and the report
// run. What is left is the command line: each argument ends at a NUL, and bytes after the last NUL
// make one more argument when there are any. So "\0" is one empty argument, and no argument can
// hold a NUL, just as none can on the command line of a real process.
//
// What the option rules make of an argument is worked out here from the rules themselves, not from
// the frame, so that a fault in the frame's check shows as a difference.
#include "frame/custom_application.h"
#include "frame/exception_report.h"
#include "frame/process.h"
#include "frame/text_output.h"
#include "fuzz/property.h"
#include "src/korvalen.h"
#include "tests/unit/command_line.h"
#include "tests/unit/scripted_os.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

/// The 94 bytes of the availability notice.
constexpr std::string_view NoticeBytes =
    "\r\nCette application n'est pas encore disponible !\r\n"
    "This application is not yet available !\r\n\r\n";

/// How every report of an exception object that was never raised begins.
constexpr std::string_view UnraisedReportStart = "exception at 0000000000000000:\n";

constexpr std::size_t ReportLimit = 255;

/// The letters and names an argument is checked against.
struct TOptionSet {
  std::string Letters;
  /// The text of long names, as the check is given it.
  std::string NamesText;
  /// The names in it: the pieces between runs of spaces, carriage returns, line feeds and tabs.
  std::vector<std::string> Names;
};

std::vector<std::string> SplitNames(std::string_view Text) {
  std::vector<std::string> names;
  std::string name;
  for (const char c : Text) {
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) names.push_back(name);
  return names;
}

enum class TFault { None, InvalidOption, ValueNotAllowed };

/// What the option rules say of one argument: whether it is bad, how, and the option text that
/// the message names.
struct TVerdict {
  TFault Fault = TFault::None;
  std::string Text;
};

TVerdict Judge(std::string_view Argument, const TOptionSet& Options) {
  // Not an option at all: empty, or not led by the option character.
  if (Argument.empty() || Argument.front() != '-') return {};
  if (Argument == "-") return {TFault::InvalidOption, "-"};
  if (Argument.starts_with("--")) {
    const std::string_view body = Argument.substr(2);
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const bool known = std::ranges::find(Options.Names, name) != Options.Names.end();
    if (!known) return {TFault::InvalidOption, std::string(name)};
    if (equals != std::string_view::npos) return {TFault::ValueNotAllowed, std::string(name)};
    return {};
  }
  for (const char letter : Argument.substr(1)) {
    const bool isLetter = letter != ':' && Options.Letters.find(letter) != std::string::npos;
    if (!isLetter) return {TFault::InvalidOption, std::string(1, letter)};
  }
  return {};
}

/// The message of the check, taken apart: which kind, the position as written, the option text.
struct TMessage {
  TFault Fault = TFault::None;
  std::string_view Position;
  std::string_view Text;
};

TMessage Parse(std::string_view Message) {
  constexpr std::string_view invalidLead = "Invalid option at position ";
  constexpr std::string_view invalidMiddle = ": \"";
  constexpr std::string_view notAllowedLead = "Option at position ";
  constexpr std::string_view notAllowedMiddle = " does not allow an argument: ";
  TMessage parsed;
  std::string_view rest;
  std::string_view middle;
  if (Message.starts_with(invalidLead)) {
    parsed.Fault = TFault::InvalidOption;
    rest = Message.substr(invalidLead.size());
    middle = invalidMiddle;
  } else if (Message.starts_with(notAllowedLead)) {
    parsed.Fault = TFault::ValueNotAllowed;
    rest = Message.substr(notAllowedLead.size());
    middle = notAllowedMiddle;
  } else {
    return {};
  }
  const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
  parsed.Position = rest.substr(0, digits);
  rest.remove_prefix(digits);
  if (!rest.starts_with(middle)) return {};
  rest.remove_prefix(middle.size());
  if (parsed.Fault == TFault::InvalidOption) {
    if (!rest.ends_with('"')) return {};
    rest.remove_suffix(1);
  }
  parsed.Text = rest;
  return parsed;
}

/// The message for the bad argument at Position that Verdict tells of.
std::string MessageFor(const TVerdict& Verdict, std::string_view Position) {
  const std::string position(Position);
  if (Verdict.Fault == TFault::InvalidOption)
    return "Invalid option at position " + position + ": \"" + Verdict.Text + "\"";
  return "Option at position " + position + " does not allow an argument: " + Verdict.Text;
}

/// The bytes that the exception report for an unraised exception with Message puts on standard
/// output: the report text, cut to its limit, and a line end.
std::string UnraisedReport(std::string_view Message) {
  std::string text = std::string(UnraisedReportStart) + std::string(Message);
  if (!text.ends_with('.')) text += '.';
  if (text.size() > ReportLimit) text.resize(ReportLimit);
  return text + "\r\n";
}

/// The properties of every report, each on its own, so that a broken one is named.
void CheckReport(std::string_view Bytes, std::string_view Message) {
  const auto require = [&](bool Holds, std::string_view Property) {
    if (!Holds) Broken(Property, {{"report", Bytes}, {"message", Message}});
  };
  require(Bytes.ends_with("\r\n"), "a report ends with a line end");
  const std::string_view text = Bytes.substr(0, Bytes.size() - 2);
  require(text.size() <= ReportLimit, "a report is at most 255 bytes before its line end");
  require(text.starts_with(UnraisedReportStart),
          "a report starts with \"exception at \", sixteen zeros, a colon and a line feed");
  const std::size_t whole =
      UnraisedReportStart.size() + Message.size() + (Message.ends_with('.') ? 0 : 1);
  const bool cut = whole > ReportLimit;
  require(text.size() == std::min(whole, ReportLimit),
          "a report is cut at 255 bytes, and only then");
  require(cut || text.ends_with('.'), "a report that was not cut ends with a full stop");
  require(Bytes == UnraisedReport(Message),
          "the report is the message, byte for byte, in its frame");
}

/// Takes the bytes up to the next NUL, and the NUL; all that is left when there is none.
std::string_view TakeField(std::string_view& Input) {
  const std::size_t end = std::min(Input.find('\0'), Input.size());
  const std::string_view field = Input.substr(0, end);
  Input.remove_prefix(std::min(end + 1, Input.size()));
  return field;
}

std::string WithoutColons(std::string_view Text) {
  std::string kept;
  std::ranges::copy_if(Text, std::back_inserter(kept), [](char c) { return c != ':'; });
  return kept;
}

/// Starts standard output afresh on a stream that takes everything.
void UseQuietStream() {
  System = TScriptedSystem{};
  System.Kind = os::OutputKind::Stream;
  Output.Bind(System.Kind);
}

/// Everything standard output got, with what was left in the buffer handed over as at process end.
std::string Flushed() {
  Require(Output.FlushAtEnd(), "a stream that takes everything takes the end of the output");
  return System.Received();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string_view input(reinterpret_cast<const char*>(Data), Size);
  const bool programsOwn = input.empty() || (static_cast<unsigned char>(input.front()) & 1) == 0;
  input.remove_prefix(std::min<std::size_t>(1, input.size()));

  TOptionSet options;
  if (programsOwn) {
    options.Letters = "h";
    options.NamesText = "help";
  } else {
    options.Letters = WithoutColons(TakeField(input));
    options.NamesText = WithoutColons(TakeField(input));
  }
  options.Names = SplitNames(options.NamesText);

  std::vector<std::string> arguments;
  while (!input.empty()) arguments.emplace_back(TakeField(input));

  // The first bad argument, by the rules.
  std::size_t firstBad = 0;
  TVerdict verdict;
  for (std::size_t i = 0; i < arguments.size() && firstBad == 0; ++i) {
    verdict = Judge(arguments[i], options);
    if (verdict.Fault != TFault::None) firstBad = i + 1;
  }

  const TCommandLine commandLine(arguments);
  UseQuietStream();
  const TCustomApplication frame(nullptr);
  const std::string message = frame.CheckOptions(options.Letters, options.NamesText);
  Require(Flushed().empty() && System.HandOvers.empty(), "the option check writes nothing",
          {{"message", message}});

  const std::string position = std::to_string(firstBad);
  if (firstBad == 0) {
    Require(message.empty(), "every argument is acceptable, so the check finds nothing",
            {{"message", message}});
  } else {
    const TShown shown[] = {{"message", message},
                            {"first bad argument", arguments[firstBad - 1]},
                            {"its position", position},
                            {"option text", verdict.Text}};
    const auto require = [&](bool Holds, std::string_view Property) {
      if (!Holds) Broken(Property, {shown[0], shown[1], shown[2], shown[3]});
    };
    require(!message.empty(), "an argument is bad, so the check names it");
    const TMessage parsed = Parse(message);
    require(parsed.Fault != TFault::None, "the message has one of the two forms");
    require(parsed.Fault == verdict.Fault, "the message tells the kind of error of the argument");
    std::size_t named = 0;
    for (const char digit : parsed.Position.substr(0, 12)) named = named * 10 + (digit - '0');
    require(!parsed.Position.empty() && parsed.Position.size() <= 12 && named >= 1 &&
                named <= arguments.size(),
            "the message names a position from 1 to the number of arguments");
    require(parsed.Position == position,
            "the message names the position of the first bad argument");
    require(parsed.Text == verdict.Text,
            "the message names the option text the rules take from it");
    require(message == MessageFor(verdict, position), "the message is the whole expected text");
  }

  // The report of the message, as the option-error path writes it.
  if (!message.empty()) {
    UseQuietStream();
    TCustomApplication(nullptr).ShowException(Exception(message));
    CheckReport(Flushed(), message);
  }

  // The same report for a message of any bytes: the check's messages seldom end with a full stop
  // or run past the cut, and this one does either as easily as not.
  if (!arguments.empty()) {
    const std::string any = arguments.front();
    CheckReport(ExceptionReport(nullptr, &any) + "\r\n", any);
  }

  // The whole run step of the program: the notice or the report, and nothing else.
  if (programsOwn) {
    UseQuietStream();
    TKorvalen application(nullptr);
    application.Run();
    Require(application.Terminated(), "the program terminates after its run step");
    const std::string received = Flushed();
    if (message.empty())
      Require(received == NoticeBytes, "an acceptable command line gets the notice",
              {{"received", received}});
    else
      Require(received == UnraisedReport(message), "a bad option gets its report and nothing else",
              {{"received", received}, {"message", message}});
  }
  return 0;
}
