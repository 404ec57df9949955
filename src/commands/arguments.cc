#include "commands/arguments.h"

#include <algorithm>

#include "commands/command_errors.h"

namespace twk {

CommandArguments::CommandArguments(std::span<const std::string> args,
                                   std::span<const std::string_view> valued) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      operands_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    if (!arg.starts_with("--") || std::find(valued.begin(), valued.end(), name) == valued.end()) {
      throw UsageError("unknown option '" + arg + "'");
    }
    if (equals != std::string::npos) {
      options_.emplace_back(name, arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      options_.emplace_back(name, args[++i]);
    } else {
      throw UsageError("option '" + name + "' needs a value");
    }
  }
}

std::optional<std::string> CommandArguments::Option(std::string_view name) const {
  for (auto it = options_.rbegin(); it != options_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return std::nullopt;
}

std::string CommandArguments::FinalOperand(std::size_t at) const {
  if (operands_.size() > at + 1) {
    throw UsageError("too many arguments: '" + operands_[at + 1] + "'");
  }
  return operands_.size() > at ? operands_[at] : "";
}

}  // namespace twk
