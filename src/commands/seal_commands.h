#pragma once
// The commands that seal a register and open it back up.

#include <span>
#include <string>

#include "commands/command_line.h"

namespace twk {

// seal [DATA_PATH]: asks for a new passphrase (twice on the terminal, once from
// TALLYWICK_PASSPHRASE_FD) and replaces TWK.DAT, and TWK.ENC when it is there, with its sealed
// form, each atomically. Where one of them is sealed already (a seal that ended between the
// two), asks that file's passphrase instead and seals the other with its key. Throws
// UsageError and CommandFailure; returns kCommandDone.
int SealCommand(std::span<const std::string> args, CommandHost& host);

// unseal [DATA_PATH]: asks for the passphrase and writes the plain files back, each atomically.
// Throws as SealCommand.
int UnsealCommand(std::span<const std::string> args, CommandHost& host);

// Why `passphrase` cannot seal a register: "" when it can. It must be UTF-8 of 8 to 255
// characters, each one that the passphrase box can take from the keyboard.
std::string PassphraseFault(std::string_view passphrase);

}  // namespace twk
