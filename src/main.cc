// Entry point: with arguments a command, without them the full-screen program, each on the
// host's terminal, disk and printers picked here.

#include <unistd.h>

#include <array>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command_errors.h"
#include "commands/command_line.h"
#include "commands/register_commands.h"
#include "console/channels.h"
#include "console/error_trap.h"
#include "console/text_screen.h"
#include "operations/add_cards.h"
#include "operations/card_list.h"
#include "operations/data_file_encoding.h"
#include "operations/delete_card.h"
#include "operations/find_card.h"
#include "operations/lost_card_letter.h"
#include "platform/disk/posix_disk.h"
#include "platform/disk/posix_input_files.h"
#include "platform/printers/host_printer_ports.h"
#include "platform/seal/host_passphrase.h"
#include "platform/seal/sealed_disk.h"
#include "platform/secure_buffer.h"
#include "platform/terminal/process_end.h"
#include "platform/terminal/standard_descriptors.h"
#include "platform/terminal/terminal.h"
#include "platform/text/utf8_text.h"
#include "shell/passphrase_box.h"
#include "shell/program.h"

namespace {

const std::array<twk::MenuEntry, 6> kOperations = {{
    {"1 - Display Credit Card List", twk::CardList},
    {"2 - Display Specific Record's Data", twk::FindCard},
    {"3 - Create/Add Credit Card Data", twk::AddCards},
    {"4 - Report Lost or Damaged Cards", twk::LostCardLetter},
    {"5 - Delete Credit Card", twk::DeleteCard},
    {"6 - Encode/Decode Data File", twk::EncodingMenu},
}};

// The box's merge is the merge command's, on the program's own disk, so a sealed register's
// copies open with the passphrase given at the start.
class CommandMerge : public twk::ConflictMerge {
 public:
  CommandMerge(twk::Disk& disk, const twk::DriveMap& drives)
      : host_{disk, drives, discard_, discard_} {}

  // The host's names come back as the screen shows them.
  twk::ConflictCopies Find(const std::string& dataPath) override {
    twk::ConflictCopies copies;
    if (twk::FindConflictCopies(host_.disk, host_.drives, dataPath, &copies)) return {};
    Show(copies.registers);
    Show(copies.encoded);
    return copies;
  }

  bool Merge(const std::string& dataPath, twk::MergeReport* report, std::string* reason) override {
    try {
      *report = twk::MergeConflictCopies(host_, dataPath, false);
      Show(report->copies);
      Show(report->kept);
      return true;
    } catch (const twk::CommandFailure& failure) {
      *reason = twk::Utf8AsShown(failure.what());
      return false;
    }
  }

 private:
  static void Show(std::vector<std::string>& names) {
    for (std::string& name : names) name = twk::Utf8AsShown(name);
  }

  std::ostringstream discard_;
  twk::CommandHost host_;
};

int RunFullScreen() {
  const twk::ClosedDescriptors closed = twk::FillClosedDescriptors();
  std::optional<std::string> reason = twk::UnusableConsole(STDIN_FILENO, closed);
  if (!reason) reason = twk::UnusableTerminal(STDIN_FILENO, STDOUT_FILENO);
  if (reason) {
    std::cerr << "tallywick: " << *reason << "\n";
    return 1;
  }
  std::unique_ptr<twk::Terminal> terminal = twk::Terminal::Open(STDIN_FILENO, STDOUT_FILENO);
  if (!terminal) return twk::kExitReport;
  twk::ProgramEnd end;
  try {
    twk::HostPrinterPorts printers(twk::PrinterTargetsFromEnvironment());
    const twk::DriveMap drives = twk::DriveMapFromEnvironment();
    twk::TextScreen screen(terminal->display(), terminal->keyboard());
    // A sealed file asks its passphrase in the box, or reads it from the descriptor a script
    // named.
    twk::PassphraseBox box(screen);
    const std::optional<int> passphraseFd = twk::PassphraseFdFromEnvironment();
    twk::FdPassphrase fromFd(passphraseFd.value_or(-1));
    twk::PosixDisk hostDisk;
    twk::SealedDisk disk(hostDisk, passphraseFd ? static_cast<twk::PassphraseSource&>(fromFd)
                                                : static_cast<twk::PassphraseSource&>(box));
    twk::ChannelTable channels(screen, disk, printers, drives);
    twk::ErrorTrap trap(screen, channels, terminal->interactive());
    CommandMerge merge(disk, drives);
    end = twk::RunProgram(screen, channels, trap, kOperations, &merge);
    // Why a print command failed stays visible too, before the line the program ended with.
    const std::vector<std::string>& notes = printers.FailureNotes();
    end.lines.insert(end.lines.begin(), notes.begin(), notes.end());
    if (twk::LockedMemoryRefused()) end.lines.insert(end.lines.begin(), twk::kLockedMemoryNote);
  } catch (const std::exception& failure) {
    // A fault of the program itself: the terminal still comes back, with the reason.
    end = {.lines = {std::string("tallywick: ") + failure.what()}, .status = twk::kExitReport};
  }
  terminal->PrintAfterRestore(end.lines);
  terminal.reset();  // the signal handlers are put back before a signal ends the program
  if (end.signal != 0) twk::EndBySignal(end.signal);
  return end.status;
}

int RunCommand(int argc, char** argv) {
  // Nothing writes standard output through C's streams: a block written to std::cout then goes
  // out in one system call, not split at stdio's buffer.
  std::ios::sync_with_stdio(false);
  const std::optional<int> passphraseFd = twk::PassphraseFdFromEnvironment();
  twk::FdPassphrase fromFd(passphraseFd.value_or(-1));
  twk::TerminalPassphrase fromTerminal;
  twk::PassphraseSource& passphrases =
      passphraseFd ? static_cast<twk::PassphraseSource&>(fromFd) : fromTerminal;
  twk::PosixDisk hostDisk;
  twk::SealedDisk disk(hostDisk, passphrases);
  twk::PosixInputFiles inputs;
  twk::CommandHost host{
      disk, twk::DriveMapFromEnvironment(), std::cout, std::cerr, &disk, &passphrases, &inputs};
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = twk::RunCommandLine(args, host);
  if (twk::LockedMemoryRefused()) std::cerr << twk::kLockedMemoryNote << "\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  return argc > 1 ? RunCommand(argc, argv) : RunFullScreen();
}
