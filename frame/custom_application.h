// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The console-application frame: the run loop, the option check and exception reporting.
#pragma once

#include "classes.h"
#include "exceptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

/// The kinds of event that an application can log.
enum class TEventType : std::uint8_t { etCustom, etInfo, etWarning, etError, etDebug };

/// A set of event kinds, one bit for each TEventType.
using TEventLogTypes = std::uint8_t;

/// A handler for an exception that escaped the run step, given the sender and the exception.
using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;

/// An application that runs its run step until it is terminated. A program derives from it and
/// overrides DoRun.
class TCustomApplication : public TComponent {
public:
  /// Option character "-", case-sensitive options, no stop on exception; everything else empty,
  /// false or unassigned.
  explicit TCustomApplication(TComponent* TheOwner);

  virtual void SetTitle(std::string_view AValue);
  /// True: this frame serves console programs, whose reports go to standard output.
  virtual bool GetConsoleApplication() const;
  /// The run step; the frame's own does nothing.
  virtual void DoRun();
  /// The argument at position Index (0 is the program's name); empty outside 0 to GetParamCount.
  virtual std::string_view GetParams(std::int32_t Index) const;
  /// The number of arguments after the program's name.
  virtual std::int32_t GetParamCount() const;
  /// Logs Msg as an event of kind EventType; the frame's own does nothing.
  virtual void DoLog(TEventType EventType, std::string_view Msg);
  /// Called by Run while an exception that escaped DoRun is being handled: passes it to the
  /// OnException handler when one is assigned, else to ShowException (an object that is not an
  /// Exception is reported directly); then terminates when StopOnException is set. An exception
  /// raised here leaves Run. Called when no exception is being handled, it does nothing.
  virtual void HandleException(TObject* Sender);
  virtual void Initialize();
  /// Writes the exception report for E to standard output. Raises EInOutError when it cannot.
  virtual void ShowException(const Exception& E);
  virtual void Terminate();

  /// Calls DoRun until the application is terminated, at least once, handing every exception
  /// that escapes it to HandleException.
  void Run();

  /// Checks the command line against ShortOptions (option letters) and LongOptions (names
  /// separated by spaces, carriage returns, line feeds or tabs), none of which takes a value. Empty
  /// when every argument is acceptable, else the message for the first bad one. Writes and changes
  /// nothing.
  std::string CheckOptions(std::string_view ShortOptions, std::string_view LongOptions) const;

  bool Terminated() const noexcept { return FTerminated; }
  bool StopOnException() const noexcept { return FStopOnException; }
  void SetOnException(TExceptionEvent Handler) { FOnException = std::move(Handler); }

protected:
  TEventLogTypes FEventLogFilter = 0;
  TExceptionEvent FOnException;
  bool FTerminated = false;
  std::string FHelpFile;
  std::string FTitle;
  char FOptionChar = '-';
  bool FCaseSensitiveOptions = true;
  bool FStopOnException = false;
};
