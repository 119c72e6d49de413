// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The program's application.
#include "korvalen.h"

#include "frame/text_output.h"
#include "texts.h"

TKorvalen::TKorvalen(TComponent* TheOwner) : TCustomApplication(TheOwner) {
  FStopOnException = true;
}

TKorvalen::~TKorvalen() = default;

void TKorvalen::DoRun() {
  const std::string ErrorMsg = CheckOptions(ShortOptions, LongOptions);
  if (!ErrorMsg.empty()) {
    // Never raised: the object serves only for the report, which therefore shows address zero.
    ShowException(Exception(ErrorMsg));
    Terminate();
    return;
  }
  WriteHelp();
  Terminate();
}

void TKorvalen::WriteHelp() {
  // A call a line, so that a report's address tells which line the console refused.
  WriteLn(Notice[0]);
  WriteLn(Notice[1]);
  WriteLn(Notice[2]);
  WriteLn(Notice[3]);
}
