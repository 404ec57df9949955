/*
 * Checks how a command line is split into option values and operands, and the exact message given
 * for each kind of argument that is refused. Both tests parse against the same two options that
 * take a value.
 */
#include "commands/arguments.h"

#include <gtest/gtest.h>

#include <array>

#include "commands/command_errors.h"

namespace twk {
namespace {

constexpr std::array<std::string_view, 2> kValued = {"--format", "--output"};

TEST(CommandArgumentsTest, SplitsOptionsAndOperands) {
  // The lone "-" is an operand, and "--" is dropped and ends the options, so the "-b" and
  // "--format" after it are operands too.
  const std::vector<std::string> args = {"--format", "json", "a",  "--output=o.json",
                                         "-",        "--",   "-b", "--format"};
  CommandArguments parsed(args, kValued);
  EXPECT_EQ(parsed.Option("--format"), "json");
  EXPECT_EQ(parsed.Option("--output"), "o.json");
  EXPECT_EQ(parsed.operands(), (std::vector<std::string>{"a", "-", "-b", "--format"}));

  // When an option is repeated, the last value wins, whichever way it is written.
  const std::vector<std::string> twice = {"--format=csv", "--format", "json"};
  EXPECT_EQ(CommandArguments(twice, kValued).Option("--format"), "json");
  // A letter takes its value attached or as the next argument. Here "-fcsv" replaces json, and
  // "-o" takes the lone "-" as its value, replacing out.json.
  const std::vector<std::string> letters = {"-f", "json", "-oout.json", "x", "-fcsv", "-o", "-"};
  const CommandArguments byLetter(letters, kValued);
  EXPECT_EQ(byLetter.Option("--format"), "csv");
  EXPECT_EQ(byLetter.Option("--output"), "-");
  EXPECT_EQ(byLetter.operands(), (std::vector<std::string>{"x"}));
  EXPECT_EQ(CommandArguments(std::vector<std::string>{}, kValued).Option("--output"), std::nullopt);
}

TEST(CommandArgumentsTest, RefusesUnknownOptionsAndMissingValues) {
  const struct {
    std::vector<std::string> args;
    const char* fault;
  } kCases[] = {
      {{"--fromat", "csv"}, "unknown option '--fromat'"},
      {{"-x", "csv"}, "unknown option '-x'"},
      {{"--f", "csv"}, "unknown option '--f'"},
      {{"x", "-o"}, "option '-o' needs a value"},
      {{"--formats=csv"}, "unknown option '--formats=csv'"},
      {{"x", "--output"}, "option '--output' needs a value"},
  };
  // The message quotes the argument as typed: "-o" is not spelled out, and "--formats=csv" keeps
  // its value.
  for (const auto& c : kCases) {
    try {
      CommandArguments parsed(c.args, kValued);
      ADD_FAILURE() << c.fault << " was not refused";
    } catch (const UsageError& fault) {
      EXPECT_STREQ(fault.what(), c.fault);
    }
  }
}

}  // namespace
}  // namespace twk
