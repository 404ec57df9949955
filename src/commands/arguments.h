#pragma once
// The arguments of one command: options that take a value, and operands.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

class CommandArguments {
 public:
  // Splits `args` into the options named in `valued` ("--format csv", "--format=csv", or by
  // their letter, "-f csv" and "-fcsv"; the last one given counts) and operands; "--" ends the
  // options, "-" is an operand. Throws UsageError for any other option and for an option
  // without its value.
  CommandArguments(std::span<const std::string> args, std::span<const std::string_view> valued);

  // The value of option `name` ("--format"); nullopt when it was not given.
  std::optional<std::string> Option(std::string_view name) const;
  const std::vector<std::string>& operands() const { return operands_; }
  // Operand `at`, the last one a command takes ("" when it was not given). Throws UsageError
  // when more operands follow it.
  std::string FinalOperand(std::size_t at) const;

 private:
  std::vector<std::pair<std::string, std::string>> options_;
  std::vector<std::string> operands_;
};

}  // namespace twk
