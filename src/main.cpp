// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The program's entry: create the application object, title it, run it, free it.
#include "frame/process.h"
#include "korvalen.h"
#include "texts.h"

TKorvalen* Application = nullptr;

namespace {

void MainBlock() {
  Application = new TKorvalen(nullptr);
  Application->SetTitle(ProgramTitle);
  Application->Run();
  Application->Free();
}

}  // namespace

int main(int ArgC, char** ArgV) { RunProgram(ArgC, ArgV, MainBlock); }
