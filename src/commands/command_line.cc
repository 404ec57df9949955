/*
 * Runs one command from the arguments after the program's name and turns its outcome into an exit
 * status. The first argument selects help, the version or a row of the command table, whose
 * function gets the remaining arguments. Output goes to host.out and is flushed before success is
 * reported. Faults travel as exceptions to RunCommandLine, which writes them on host.err and picks
 * the status.
 */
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

// One command: its name, its usage line after the program's name, what it does, and what runs
// it with the arguments after its name.
struct Command {
  std::string_view name;
  std::string_view synopsis;
  std::string_view summary;
  // Returns the exit status; `args` no longer holds the command's name.
  int (*run)(std::span<const std::string> args, CommandHost& host);
};

// The help lists the commands in this order, and Run finds them by exact name, so names must be
// unique.
constexpr std::array kCommands = {
    Command{"export", "export [-f csv|json|bitwarden|keepass] [-o FILE] [DATA_PATH]",
            "write every card on standard output, or into FILE", ExportCommand},
    Command{"import", "import [-f csv|keepass] [--group NAME] FILE [DATA_PATH]",
            "add the cards of CSV or KeePass XML FILE ('-': stdin), all or none", ImportCommand},
    Command{"merge", "merge [--dry-run] [DATA_PATH]",
            "add the cards of the conflict copies beside TWK.DAT, then remove them", MergeCommand},
    Command{"seal", "seal [DATA_PATH]", "encrypt TWK.DAT (and TWK.ENC) with a passphrase",
            SealCommand},
    Command{"unseal", "unseal [DATA_PATH]", "decrypt a sealed register", UnsealCommand},
};

void PrintHelp(std::ostream& to) {
  to << "Usage: tallywick\n";
  for (const Command& command : kCommands) to << "       tallywick " << command.synopsis << "\n";
  to << "       tallywick --help | --version\n"
        "\n"
        "Without arguments, the full-screen register of credit cards. A command works without\n"
        "a screen:\n";
  for (const Command& command : kCommands) {
    // Pads the name to a column of 10, "seal" with 6 blanks. The subtraction is unsigned, so a
    // name must not be longer than 10 characters.
    to << "  " << command.name << std::string(10 - command.name.size(), ' ') << command.summary
       << "\n";
  }
  to << "\n"
        "Options:\n"
        "  -f, --format FORMAT  export: csv (the default), json, bitwarden or keepass;\n"
        "                       import: csv (the default) or keepass\n"
        "      --group NAME     import -f keepass: the cards' group (default: TALLYWICK)\n"
        "  -o, --output FILE    export into FILE, put in place once complete ('-': standard\n"
        "                       output)\n"
        "  -h, --help           show this help\n"
        "  -V, --version        show the version\n"
        "\n"
        "DATA_PATH is the drive and directory as typed at the data-path prompt (default: the\n"
        "current directory); the register is TWK.DAT in it.\n"
        "\n"
        "Exit status:\n"
        "  0    done; the full-screen program ended with menu choice 7\n"
        "  1    failed (\"tallywick: FILE: REASON\" on standard error), or the full-screen\n"
        "       program ended with its error report\n"
        "  2    a command line it does not understand\n"
        "  129  the full-screen program's input ended\n"
        "  130  the full-screen program ended with Ctrl+C\n"
        "\n"
        "The whole manual: man tallywick\n";
}

bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

// Everything written on `out` has reached it: a full disk or a closed output is a failure.
void Deliver(std::ostream& out) {
  // A stream stays failed after a failed write, so this one check also catches errors from before
  // the flush.
  if (!out.flush()) throw WriteError();
}

int Run(std::span<const std::string> args, CommandHost& host) {
  // `args` must not be empty, as front() needs an element; the caller handles a start without
  // arguments.
  const std::string& first = args.front();
  if (IsHelp(first)) {
    PrintHelp(host.out);
    Deliver(host.out);
    return kCommandDone;
  }
  if (first == "--version" || first == "-V") {
    host.out << "tallywick " TWK_VERSION "\n";
    Deliver(host.out);
    return kCommandDone;
  }
  const auto command = std::find_if(kCommands.begin(), kCommands.end(),
                                    [&](const Command& c) { return c.name == first; });
  if (command == kCommands.end()) {
    // The leading hyphen only decides the wording: "-x" is reported as an unknown option, "exprt"
    // as an unknown command.
    throw UsageError(
        std::string(first.starts_with("-") ? "unknown option '" : "unknown command '") + first +
        "'");
  }
  const auto rest = args.subspan(1);
  // A help option anywhere before "--" wins before the command sees its arguments, so "export -o
  // --help" prints help and writes no file. After "--" it is left to the command as an operand.
  // Without "--", find returns the end and the whole rest is searched.
  if (std::any_of(rest.begin(), std::find(rest.begin(), rest.end(), "--"), IsHelp)) {
    PrintHelp(host.out);
    Deliver(host.out);
    return kCommandDone;
  }
  const int status = command->run(rest, host);
  // The command's status counts only once its output is delivered; a failed flush throws and makes
  // the run a failure.
  Deliver(host.out);
  return status;
}

}  // namespace

// Only these three exception types become a message and a status; others pass on to the caller. A
// usage fault alone adds the hint to try --help and has its own status, so a script can tell a
// mistyped command from failed work.
int RunCommandLine(std::span<const std::string> args, CommandHost& host) {
  try {
    return Run(args, host);
  } catch (const UsageError& fault) {
    host.err << "tallywick: " << fault.what() << "\n"
             << "Try 'tallywick --help' for more information.\n";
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
