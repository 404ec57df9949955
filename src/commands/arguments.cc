/*
 * Sorts a command's arguments, in one pass from left to right, into option values and operands,
 * which the lookups then only read. An option is accepted only when its long name is in `valued`,
 * and a short form is stored under its long name, so lookups use long names alone. A faulty option
 * throws during the pass; surplus operands throw only once FinalOperand is called.
 */
#include "commands/arguments.h"

#include <algorithm>

#include "commands/command_errors.h"

namespace twk {

namespace {

// The one-letter forms: "-f json" or "-fjson" is "--format json".
constexpr std::pair<std::string_view, std::string_view> kShortForms[] = {
    {"-f", "--format"},
    {"-o", "--output"},
};

bool Takes(std::span<const std::string_view> valued, std::string_view name) {
  return std::find(valued.begin(), valued.end(), name) != valued.end();
}

}  // namespace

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
    if (!arg.starts_with("--")) {
      const auto form = std::find_if(std::begin(kShortForms), std::end(kShortForms),
                                     [&](const auto& f) { return arg.starts_with(f.first); });
      // The letter's long name must be in `valued` too, so "-o" is unknown to a command that takes
      // no "--output".
      if (form == std::end(kShortForms) || !Takes(valued, form->second)) {
        throw UsageError("unknown option '" + arg.substr(0, 2) + "'");
      }
      const std::string name(form->second);
      if (arg.size() > 2) {
        options_.emplace_back(name, arg.substr(2));
      } else if (i + 1 < args.size()) {
        // The next argument is consumed unexamined, so "-o --" stores "--" as the value and does
        // not end the options.
        options_.emplace_back(name, args[++i]);
      } else {
        throw UsageError("option '" + arg + "' needs a value");
      }
      continue;
    }
    const std::size_t equals = arg.find('=');
    // Only the first '=' splits: "--group=a=b" gives "--group" and "a=b". Without one, npos makes
    // the whole argument the name.
    const std::string name = arg.substr(0, equals);
    if (!Takes(valued, name)) throw UsageError("unknown option '" + arg + "'");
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
  // Searching from the back lets the last one given win.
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
