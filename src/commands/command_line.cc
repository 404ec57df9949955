#include "commands/command_line.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string_view>

#include "commands/command_errors.h"
#include "commands/register_commands.h"
#include "commands/seal_commands.h"
#include "platform/passphrase_source.h"

#ifndef TWK_VERSION
#error "TWK_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace twk {

namespace {

// One command: its name, its usage line after the program's name, and what runs it with the
// arguments after its name.
struct Command {
  std::string_view name;
  std::string_view synopsis;
  int (*run)(std::span<const std::string> args, CommandHost& host);
};

constexpr std::array kCommands = {
    Command{"export", "export [--format csv|json|bitwarden|keepass] [--output FILE] [DATA_PATH]",
            ExportCommand},
    Command{"import", "import [--format csv] FILE [DATA_PATH]", ImportCommand},
    Command{"merge", "merge [--dry-run] [DATA_PATH]", MergeCommand},
    Command{"seal", "seal [DATA_PATH]", SealCommand},
    Command{"unseal", "unseal [DATA_PATH]", UnsealCommand},
};

void PrintUsage(std::ostream& to) {
  to << "Usage: tallywick\n";
  for (const Command& command : kCommands) to << "       tallywick " << command.synopsis << "\n";
  to << "       tallywick --help | --version\n"
        "\n"
        "Without arguments, it is the full-screen register. DATA_PATH is the drive and directory\n"
        "as typed at its data-path prompt, closing separator included (default: the current\n"
        "directory); the register is TWK.DAT right after it.\n";
}

bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

}  // namespace

int RunCommandLine(std::span<const std::string> args, CommandHost& host) {
  const std::string& first = args.front();
  if (IsHelp(first)) {
    PrintUsage(host.out);
    return kCommandDone;
  }
  if (first == "--version" || first == "-V") {
    host.out << "tallywick " TWK_VERSION "\n";
    return kCommandDone;
  }
  try {
    const auto command = std::find_if(kCommands.begin(), kCommands.end(),
                                      [&](const Command& c) { return c.name == first; });
    if (command == kCommands.end()) {
      throw UsageError(
          std::string(first.starts_with("-") ? "unknown option '" : "unknown command '") + first +
          "'");
    }
    const auto rest = args.subspan(1);
    if (std::any_of(rest.begin(), std::find(rest.begin(), rest.end(), "--"), IsHelp)) {
      PrintUsage(host.out);
      return kCommandDone;
    }
    return command->run(rest, host);
  } catch (const UsageError& fault) {
    host.err << "tallywick: " << fault.what() << "\n";
    PrintUsage(host.err);
    return kUsageError;
  } catch (const CommandFailure& failure) {
    host.err << "tallywick: " << failure.what() << "\n";
    return kCommandFailed;
  } catch (const PassphraseRefused& refused) {
    host.err << "tallywick: passphrase: " << refused.what() << "\n";
    return kCommandFailed;
  }
}

}  // namespace twk
