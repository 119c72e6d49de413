// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The program's application: it checks the command line, then writes the availability notice.
#pragma once

#include "frame/custom_application.h"

class TKorvalen : public TCustomApplication {
public:
  /// Stops the run loop on the first exception that escapes the run step.
  explicit TKorvalen(TComponent* TheOwner);
  ~TKorvalen() override;

  /// Reports the first bad option, or writes the notice; terminates either way. Raises
  /// EInOutError, without terminating, when standard output cannot take a line.
  void DoRun() override;

  /// Writes the availability notice, each line followed by the output check.
  virtual void WriteHelp();
};
