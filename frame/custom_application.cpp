// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The console-application frame.
#include "custom_application.h"

#include "exception_report.h"
#include "format.h"
#include "process.h"
#include "resource_strings.h"
#include "text_output.h"

#include <algorithm>
#include <exception>

namespace {

constexpr std::string_view LongOptionSeparators = " \r\n\t";

// Folds ASCII letters only, whatever the locale: 'H' (72) becomes 'h' (104), and bytes outside A
// to Z pass unchanged.
char FoldCase(char C) noexcept { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; }

bool SameText(std::string_view A, std::string_view B, bool CaseSensitive) noexcept {
  // Unequal lengths are settled here, because the loop below indexes B by the length of A.
  if (CaseSensitive || A.size() != B.size()) return A == B;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (FoldCase(A[i]) != FoldCase(B[i])) return false;
  return true;
}

// Takes the names one at a time: "help version" is tried as "help", then "version". No piece is
// ever empty, so an empty Name, as from "--" or "--=x", matches nothing.
bool IsLongOption(std::string_view Names, std::string_view Name, bool CaseSensitive) noexcept {
  while (!Names.empty()) {
    const std::size_t start = Names.find_first_not_of(LongOptionSeparators);
    if (start == std::string_view::npos) break;
    Names.remove_prefix(start);
    // The last name may have no separator after it; the minimum then turns npos into its length,
    // which keeps remove_prefix in range.
    const std::size_t end = std::min(Names.find_first_of(LongOptionSeparators), Names.size());
    if (SameText(Names.substr(0, end), Name, CaseSensitive)) return true;
    Names.remove_prefix(end);
  }
  return false;
}

bool IsShortOption(std::string_view Letters, char Letter, bool CaseSensitive) noexcept {
  // A colon marks an option that takes a value, so it is never an option letter itself.
  if (Letter == ':') return false;
  for (const char candidate : Letters)
    if (CaseSensitive ? candidate == Letter : FoldCase(candidate) == FoldCase(Letter)) return true;
  return false;
}

}  // namespace

TCustomApplication::TCustomApplication(TComponent* TheOwner) : TComponent(TheOwner) {}

void TCustomApplication::SetTitle(std::string_view AValue) { FTitle = AValue; }

bool TCustomApplication::GetConsoleApplication() const { return true; }

void TCustomApplication::DoRun() {}

std::string_view TCustomApplication::GetParams(std::int32_t Index) const { return ParamStr(Index); }

std::int32_t TCustomApplication::GetParamCount() const { return ParamCount(); }

void TCustomApplication::DoLog(TEventType, std::string_view) {}

void TCustomApplication::HandleException(TObject* Sender) {
  // Without an exception in flight, the bare throw below would end the process through
  // std::terminate.
  if (!std::current_exception()) return;
  try {
    // Run catches without learning the type; throwing again lets the clauses below sort the
    // exception by class.
    throw;
  } catch (const Exception& E) {
    if (FOnException)
      FOnException(Sender, E);
    else
      ShowException(E);
  } catch (...) {
    WriteLn(ExceptionReport(nullptr, nullptr));
  }
  // Skipped when the handler or the report itself throws; otherwise the flag ends Run's loop after
  // this pass.
  if (FStopOnException) FTerminated = true;
}

// Run does not clear the flag itself, so after Terminate a further Run would stop after one pass
// unless this is called first.
void TCustomApplication::Initialize() { FTerminated = false; }

void TCustomApplication::ShowException(const Exception& E) {
  WriteLn(ExceptionReport(E.RaiseAddress(), &E.Message()));
}

void TCustomApplication::Terminate() { FTerminated = true; }

void TCustomApplication::Run() {
  do {
    try {
      DoRun();
    } catch (...) {
      HandleException(this);
    }
  } while (!FTerminated);
}

std::string TCustomApplication::CheckOptions(std::string_view ShortOptions,
                                             std::string_view LongOptions) const {
  const std::int32_t count = GetParamCount();
  for (std::int32_t position = 1; position <= count; ++position) {
    const std::string_view argument = GetParams(position);
    if (argument.empty() || argument[0] != FOptionChar) continue;
    if (argument.size() == 1) return Format(SErrInvalidOption, {position, argument});

    if (argument[1] == FOptionChar) {
      std::string_view name = argument.substr(2);
      const std::size_t equals = name.find('=');
      const bool hasValue = equals != std::string_view::npos;
      if (hasValue) name = name.substr(0, equals);
      // The name is judged before the value: with "help" as the only name, "--foo=1" is reported
      // as an invalid option and "--help=1" as one that allows no argument.
      if (!IsLongOption(LongOptions, name, FCaseSensitiveOptions))
        return Format(SErrInvalidOption, {position, name});
      if (hasValue) return Format(SErrNoOptionAllowed, {position, name});
      continue;
    }

    // Letters may be grouped: with ShortOptions "h", "-hx" passes 'h' and reports "x", at the
    // position of the whole argument.
    for (std::size_t i = 1; i < argument.size(); ++i)
      if (!IsShortOption(ShortOptions, argument[i], FCaseSensitiveOptions))
        return Format(SErrInvalidOption, {position, argument.substr(i, 1)});
  }
  return {};
}
