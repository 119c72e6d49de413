// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The option check, against the shared table of command lines and on its own edges.
#include "fixture.h"
#include "options_table.h"

#include "frame/custom_application.h"
#include "src/texts.h"

namespace {

// Check installs the given arguments as the command line, runs CheckOptions on a new application
// and returns its message, empty when nothing is refused. The command line object outlives that
// call, so the pointers the frame reads stay valid until the answer is back.
class OptionsTest : public TScriptedTest {
protected:
  std::string Check(std::vector<std::string> Arguments, std::string_view Short = ShortOptions,
                    std::string_view Long = LongOptions) {
    const TCommandLine commandLine(std::move(Arguments));
    const TCustomApplication application(nullptr);
    return application.CheckOptions(Short, Long);
  }
};

TEST_F(OptionsTest, SharedTable) {
  const std::vector<TOptionsCase> cases = ReadOptionsTable(KORVALEN_OPTIONS_TABLE);
  // An empty table would otherwise pass without a single check.
  ASSERT_FALSE(cases.empty());
  for (const TOptionsCase& c : cases) {
    SCOPED_TRACE("options.table line " + std::to_string(c.Line));
    EXPECT_EQ(Check(c.Arguments), c.Message);
  }
  EXPECT_TRUE(System.HandOvers.empty()) << "the check writes nothing";
}

TEST_F(OptionsTest, LongNamesAreSeparatedByWhiteSpace) {
  // Blanks at both ends and the pair "\r\n" leave empty gaps between names; the bare "--" below
  // must not match one of them.
  const std::string names = " foo\thelp\r\nbar ";
  EXPECT_EQ(Check({"--help", "--foo", "--bar"}, "", names), "");
  EXPECT_EQ(Check({"--fo"}, "", names), "Invalid option at position 1: \"fo\"");
  EXPECT_EQ(Check({"--"}, "", names), "Invalid option at position 1: \"\"");
}

TEST_F(OptionsTest, AColonIsNeverAnOptionLetter) {
  EXPECT_EQ(Check({"-:"}, "h:"), "Invalid option at position 1: \":\"");
}

// Set directly, since TCommandLine would put its own name at position 0. Here "-x" stands there
// and would be refused if it were checked.
TEST_F(OptionsTest, ProgramNameIsNotChecked) {
  const char* const argv[] = {"-x", "-h", nullptr};
  SetCommandLine(2, argv);
  EXPECT_EQ(TCustomApplication(nullptr).CheckOptions("h", "help"), "");
  SetCommandLine(0, nullptr);
}

TEST_F(OptionsTest, ManyAndLongArguments) {
  std::vector<std::string> many(100000, "foo");
  EXPECT_EQ(Check(many), "");
  many.back() = "-x";
  EXPECT_EQ(Check(many), "Invalid option at position 100000: \"x\"");

  const std::string name(100000, 'n');
  // The name is reported without "=v", and uncut.
  EXPECT_EQ(Check({"--" + name + "=v"}), "Invalid option at position 1: \"" + name + "\"");
}

}  // namespace
