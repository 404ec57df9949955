#pragma once
// The command line without a screen: help, version and the commands that work on a register
// from a shell or a script. Output goes to `out` alone, so a pipe carries nothing but it.

#include <iosfwd>
#include <span>
#include <string>

#include "platform/disk.h"
#include "platform/input_files.h"
#include "platform/passphrase_source.h"
#include "platform/seal/sealed_disk.h"

namespace twk {

// What a command may use of the host, chosen by the entry point.
struct CommandHost {
  Disk& disk;
  DriveMap drives;
  std::ostream& out;
  std::ostream& err;
  // Where seal and unseal choose what `disk` writes (it wraps the host disk), and where they
  // and every sealed file get their passphrases.
  SealedDisk* seals = nullptr;
  PassphraseSource* passphrases = nullptr;
  // Where import reads the file it is given ("-" standard input).
  InputFiles* inputs = nullptr;
};

// Exit statuses of a command.
inline constexpr int kCommandDone = 0;
inline constexpr int kCommandFailed = 1;  // "tallywick: <file>: <reason>" on err
inline constexpr int kUsageError = 2;     // one line naming the fault, then where help is

// Runs the command that `args` (the arguments after the program's name, at least one) names
// and returns its exit status.
int RunCommandLine(std::span<const std::string> args, CommandHost& host);

}  // namespace twk
